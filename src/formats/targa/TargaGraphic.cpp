#include "formats/targa/TargaGraphic.h"

#include "formats/targa/TargaPackets.h"
#include "formats/targa/TargaWriter.h"
#include "platform/ByteOrder.h"
#include "platform/CheckedMath.h"
#include "platform/Errors.h"
#include "platform/Palettes.h"
#include "platform/Prompts.h"
#include "platform/Stream.h"

#include <algorithm>
#include <array>

namespace vantile::GraphicReaders {

using GraphicCompression::DecodeTargaPackets;
using GraphicCompression::TargaBytesPerPixel;

namespace {

struct TargaHeader {
    uint8_t idLength = 0;
    uint8_t colorMapType = 0;
    uint8_t imageType = 0;
    uint16_t colorMapLength = 0;
    uint8_t colorMapEntryBits = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t pixelBits = 0;
    uint8_t descriptor = 0;

    bool TopRowFirst() const { return (descriptor & 0x20) != 0; }
    bool RightToLeft() const { return (descriptor & 0x10) != 0; }
    bool Grey() const { return imageType == 3 || imageType == 11; }
    bool Raw() const { return imageType >= 1 && imageType <= 3; }
    bool Packed() const { return imageType >= 9 && imageType <= 11; }
};

TargaHeader ReadHeader(TStream& stream) {
    std::array<uint8_t, 18> b;
    stream.ReadBuffer(b);
    TargaHeader h;
    h.idLength = b[0];
    h.colorMapType = b[1];
    h.imageType = b[2];
    // The first colour map index (3) and the origin (8, 10) play no part.
    h.colorMapLength = U16LE(b, 5);
    h.colorMapEntryBits = b[7];
    h.width = U16LE(b, 12);
    h.height = U16LE(b, 14);
    h.pixelBits = b[16];
    // Bits 0-3 of the descriptor (attribute bits) are not used.
    h.descriptor = b[17];
    return h;
}

TPixelFormat FormatOfPixelBits(int pixelBits) {
    switch (pixelBits) {
    case 8:
        return TPixelFormat::pf8bit;
    case 15:
    case 16:
        // Both are x-R5-G5-B5 words; the top bit is the attribute bit.
        return TPixelFormat::pf15bit;
    case 24:
        return TPixelFormat::pf24bit;
    default:
        return TPixelFormat::pf32bit;
    }
}

// Colour map entries are blue, green, red (a fourth byte in 32-bit entries is
// not used) or, for any other entry size, 16-bit words x-R5-G5-B5.
std::vector<TRGB> ReadColorMap(TStream& stream, const TargaHeader& h) {
    const size_t entryBytes = h.colorMapEntryBits == 24 ? 3 : h.colorMapEntryBits == 32 ? 4 : 2;
    // A palette holds 256 colours: the entries after those are skipped.
    const size_t kept = std::min<size_t>(h.colorMapLength, 256);
    std::vector<uint8_t> bytes(kept * entryBytes);
    stream.ReadBuffer(bytes);
    stream.Skip(static_cast<int64_t>((h.colorMapLength - kept) * entryBytes));
    std::vector<TRGB> palette(kept);
    for (size_t i = 0; i < kept; ++i) {
        const uint8_t* e = &bytes[i * entryBytes];
        if (entryBytes >= 3) {
            palette[i] = TRGB{e[2], e[1], e[0]};
        } else {
            const uint16_t w = U16LE(bytes, i * entryBytes);
            palette[i] = TRGB{uint8_t(((w >> 10) & 31) << 3), uint8_t(((w >> 5) & 31) << 3),
                              uint8_t((w & 31) << 3)};
        }
    }
    return palette;
}

// A header claiming more pixel data than the rest of the file can hold is
// refused before the image is allocated: raw rows need all their bytes, packed
// ones at least a packet of one pixel (1 + bytes per pixel) for every 128
// pixels. Types this reader does not decode (0, no image data, included) are
// held to the best packing too: a blank grid is allocated for them all the same.
void CheckPixelDataFits(TStream& stream, const TargaHeader& h, int bytesPerPixel) {
    const TPackingRatio packets{128 * int64_t{bytesPerPixel}, 1 + int64_t{bytesPerPixel}};
    TBitmap::CheckGridFitsData(h.width, h.height, 8 * bytesPerPixel, stream.Remaining(),
                               h.Raw() ? TPackingRatio{} : packets);
}

int FileRowToImageRow(const TargaHeader& h, int k) {
    return h.TopRowFirst() ? k : h.height - 1 - k;
}

void ReadRawRows(TStream& stream, const TargaHeader& h, size_t rowBytes, TBitmap& image) {
    for (int k = 0; k < h.height; ++k)
        if (stream.Read(image.ScanLine(FileRowToImageRow(h, k)), rowBytes) != rowBytes)
            throw EInvalidGraphic(kTargaInvalid);
}

// Each row reads up to two row lengths of packed bytes, decodes one row from
// them and moves the stream back to just after the packets it used.
// Short or damaged data is accepted on purpose: at the end of the file the
// buffer keeps what the previous row left in it, and a packet that runs past
// the row end is cut there.
void ReadPackedRows(TStream& stream, const TargaHeader& h, size_t rowBytes, TBitmap& image) {
    std::vector<uint8_t> buffer(CheckedMul<size_t>(rowBytes, 2), 0);
    for (int k = 0; k < h.height; ++k) {
        const size_t read = stream.Read(buffer.data(), buffer.size());
        const size_t used = DecodeTargaPackets(
            buffer, std::span(image.ScanLine(FileRowToImageRow(h, k)), rowBytes), h.pixelBits);
        stream.Seek(static_cast<int64_t>(used) - static_cast<int64_t>(read), SeekOrigin::Current);
    }
}

// A file stored right to left gives each row's rightmost pixel first.
void MirrorRows(TBitmap& image, size_t bytesPerPixel) {
    const size_t width = static_cast<size_t>(image.Width());
    for (int y = 0; y < image.Height(); ++y) {
        uint8_t* row = image.ScanLine(y);
        for (size_t left = 0, right = width - 1; left < right; ++left, --right)
            std::swap_ranges(row + left * bytesPerPixel, row + (left + 1) * bytesPerPixel,
                             row + right * bytesPerPixel);
    }
}

} // namespace

const TGraphicClass& TTargaGraphic::ClassInfo() {
    static const TGraphicClass info{"TTargaGraphic",
                                    [] { return std::make_unique<TTargaGraphic>(); }};
    return info;
}

std::unique_ptr<TGraphic> TTargaGraphic::Clone() const {
    return std::make_unique<TTargaGraphic>(*this);
}

void TTargaGraphic::Assign(const TGraphic* source) {
    TBitmap::Assign(source);
    if (const auto* targa = dynamic_cast<const TTargaGraphic*>(source))
        imageId_ = targa->imageId_;
    else
        imageId_.clear();
}

void TTargaGraphic::LoadFromStream(TStream& stream) {
    const TargaHeader h = ReadHeader(stream);
    std::vector<uint8_t> id(h.idLength);
    stream.ReadBuffer(id);

    const int bytesPerPixel = TargaBytesPerPixel(h.pixelBits);
    if (bytesPerPixel == 0)
        throw EInvalidGraphic(kTargaInvalid); // no pixel layout to read into

    TBitmap image;
    image.SetPixelFormat(FormatOfPixelBits(h.pixelBits));
    // A grey file's colour map, if any, is neither read nor skipped.
    if (h.Grey())
        image.SetPalette(GrayRamp(256));
    else if (h.colorMapType == 1)
        image.SetPalette(ReadColorMap(stream, h));

    CheckPixelDataFits(stream, h, bytesPerPixel);
    image.SetSize(h.width, h.height);
    // Other image types (0, no image data, included) keep the blank image of the header's size.
    if (!image.Empty()) {
        const size_t rowBytes = size_t{h.width} * static_cast<size_t>(bytesPerPixel);
        if (h.Raw())
            ReadRawRows(stream, h, rowBytes, image);
        else if (h.Packed())
            ReadPackedRows(stream, h, rowBytes, image);
        if (h.RightToLeft())
            MirrorRows(image, static_cast<size_t>(bytesPerPixel));
    }
    TakePixels(std::move(image));
    imageId_ = std::move(id);
}

void TTargaGraphic::SaveToStream(TStream& stream) const {
    SilentPrompts nobody;
    SaveTarga(stream, true, nobody);
}

void TTargaGraphic::SaveTarga(TStream& stream, bool compressed, Prompts& prompts) const {
    SaveTargaImage(*this, imageId_, stream, compressed, prompts);
}

} // namespace vantile::GraphicReaders
