/*
 * Gives row access to bitmaps, either in place after a conversion or through a private block that
 * later replaces the target. The writer checks its format and size at construction but allocates
 * only when a first row is asked for. Handing over ends the writing: the block and colour table
 * move to the target, and later row requests throw.
 */
#include "formats/gif/reduce/DIB.h"

#include "formats/gif/reduce/GIFException.h"
#include "platform/Errors.h"

#include <algorithm>
#include <new>

namespace vantile::GIFImage {

namespace msg {
inline constexpr const char* UnsupportedPixelFormat = "Unsupported PixelFormat";
inline constexpr const char* InvalidImageDimensions = "Invalid image dimensions";
inline constexpr const char* DIBAllocationFailed = "Failed to allocate memory for GIF DIB";
inline constexpr const char* NoDIB = "Image has no DIB";
} // namespace msg

TDIBReader::TDIBReader(TBitmap& bitmap, TPixelFormat format) : TDIB(bitmap, format) {
    bitmap.SetPixelFormat(format);
}

uint8_t* TDIBReader::RowPointer(int row) {
    return Bitmap().ScanLine(row);
}

TDIBWriter::TDIBWriter(TBitmap& target, std::span<const TRGB> palette, int height, int width,
                       TPixelFormat format)
    : TDIB(target, format), width_(width), height_(height) {
    if (format != TPixelFormat::pf8bit && format != TPixelFormat::pf24bit)
        throw GIFException(msg::UnsupportedPixelFormat);
    if (width <= 0 || height <= 0)
        throw GIFException(msg::InvalidImageDimensions);
    if (format == TPixelFormat::pf8bit) {
        colorTable_.assign(256, TRGB{});
        std::copy_n(palette.begin(), std::min<size_t>(palette.size(), 256), colorTable_.begin());
    }
}

TDIBWriter::~TDIBWriter() {
    HandOver();
}

uint8_t* TDIBWriter::RowPointer(int row) {
    if (!made_ && !handedOver_) {
        try {
            // Built in a local, so a failed allocation leaves block_ and made_ as they were and a
            // later call can try again.
            TBitmap block;
            block.SetPixelFormat(PixelFormat());
            block.SetSize(width_, height_);
            block_ = std::move(block);
        } catch (const EOutOfMemory&) {
            throw EOutOfMemory(msg::DIBAllocationFailed);
        } catch (const std::bad_alloc&) {
            throw EOutOfMemory(msg::DIBAllocationFailed);
        }
        made_ = true;
    }
    // Reached without a block only after HandOver, which bars a second allocation.
    if (!made_)
        throw GIFException(msg::NoDIB);
    if (row < 0 || row >= height_)
        throw EInvalidGraphicOperation(vantile::msg::ScanLineOutOfRange);
    return block_.ScanLine(row);
}

void TDIBWriter::HandOver() noexcept {
    // Without a requested row the target stays untouched; this also makes the destructor's call
    // harmless after an explicit HandOver.
    if (!made_)
        return;
    // Moves only: the pixel block and the colour table change owner without a copy.
    Bitmap() = std::move(block_);
    // The palette must follow the move, which replaces the target's whole content.
    if (PixelFormat() == TPixelFormat::pf8bit)
        Bitmap().SetPalette(std::move(colorTable_));
    made_ = false;
    handedOver_ = true;
}

} // namespace vantile::GIFImage
