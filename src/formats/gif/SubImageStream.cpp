// Reading and writing frames: the frame list up to the trailer, one frame's
// extensions, descriptor, local table and pixel data.
#include "formats/gif/GIFGraphic.h"
#include "formats/gif/LzwCoding.h"
#include "formats/gif/SubImage.h"
#include "image/Bitmap.h"
#include "platform/ByteOrder.h"
#include "platform/Stream.h"

#include <algorithm>
#include <array>

namespace vantile::GIFImage {

namespace {

// Zero bytes between blocks are passed over.
bool ReadNonZeroByte(TStream& stream, uint8_t& value) {
    while (ReadByte(stream, value))
        if (value != 0)
            return true;
    return false;
}

} // namespace

void TGIFImageList::LoadFromStream(TStream& stream, TGIFImage& image) {
    uint8_t value = 0;
    if (!ReadNonZeroByte(stream, value))
        return;
    while (value != kTrailer) {
        StepBack(stream);
        if (value != kExtensionIntroducer && value != kImageSeparator) {
            // The byte stays for the trailer check, which warns about it.
            ReportWarning(msg::UnknownBlockType);
            return;
        }
        auto frame = std::make_unique<TGIFSubImage>(image);
        frame->LoadFromStream(stream);
        Add(std::move(frame));
        if (!ReadNonZeroByte(stream, value))
            return;
    }
    StepBack(stream);
}

void TGIFSubImage::LoadFromStream(TStream& stream) {
    Clear();
    extensions_.LoadFromStream(stream, *this);
    uint8_t next = 0;
    if (!ReadByte(stream, next))
        return;
    StepBack(stream);
    // A frame may hold only extensions, such as a comment after the last image.
    if (next == kTrailer || next == 0)
        return;
    std::array<uint8_t, 10> bytes{};
    ReadExact(stream, bytes.data(), bytes.size());
    // The first byte is taken as the separator whatever its value.
    descriptor_.separator = bytes[0];
    descriptor_.left = U16LE(bytes, 1);
    descriptor_.top = U16LE(bytes, 3);
    descriptor_.width = U16LE(bytes, 5);
    descriptor_.height = U16LE(bytes, 7);
    descriptor_.packed = bytes[9];
    if (descriptor_.width == 0 || descriptor_.height == 0) {
        const TLogicalScreenDescriptor& screen = Owner().Header().ScreenDescriptor();
        descriptor_.width = screen.width;
        descriptor_.height = screen.height;
        ReportWarning(msg::ExceedsScreen);
    }
    if ((descriptor_.packed & 0x80) != 0)
        localColors_.ReadTable(stream, 2 << (descriptor_.packed & 7));
    DecodePixels(stream);
    if (Owner().RenderOnLoad)
        FrameRaster();
}

void TGIFSubImage::DecodePixels(TStream& stream) {
    // An LZW code of b bits (3 to 12) names a string of a table of fewer than
    // 2^b entries: at best 4096 pixels from 12 bits of what is left of the file.
    TBitmap::CheckGridSize(Width(), Height());
    TBitmap::CheckGridFitsData(Width(), Height(), 8, stream.Remaining(), {4096 * 8, 12});
    AllocatePixels();
    // Pixels the data does not reach show the transparent colour.
    if (isTransparent_ && controlExtension_ != nullptr)
        std::fill(pixels_.begin(), pixels_.end(), controlExtension_->TransparentColorIndex());
    DecodeLzw(stream, pixels_, Width(), Height(), Interlaced(),
              [this](const char* message) { ReportWarning(message); });
}

uint8_t TGIFSubImage::PreparedPacked() const {
    // A frame with its own table is written with the interlace and reserved
    // bits cleared, and so coded top to bottom.
    if (localColors_.Count() > 0)
        return static_cast<uint8_t>(0x80 | (localColors_.Sorted() ? 0x20 : 0) |
                                    ((localColors_.TableBits() - 1) & 7));
    return static_cast<uint8_t>(descriptor_.packed & ~(0x80 | 0x20 | 0x07));
}

void TGIFSubImage::SaveToStream(TStream& stream) const {
    extensions_.SaveToStream(stream);
    if (Empty())
        return;
    const uint8_t packed = PreparedPacked();
    std::array<uint8_t, 10> bytes{};
    bytes[0] = descriptor_.separator;
    PutU16LE(bytes, 1, descriptor_.left);
    PutU16LE(bytes, 3, descriptor_.top);
    PutU16LE(bytes, 5, descriptor_.width);
    PutU16LE(bytes, 7, descriptor_.height);
    bytes[9] = packed;
    stream.WriteBuffer(bytes.data(), bytes.size());
    localColors_.WriteTable(stream);
    int bits, colorLimit;
    if (localColors_.Count() > 0) {
        bits = localColors_.TableBits();
        colorLimit = localColors_.Count();
    } else {
        bits = Owner().Header().GlobalColors().TableBits();
        for (const auto& frame : Owner().Frames())
            bits = std::max(bits, frame->LocalColors().TableBits());
        colorLimit = 1 << bits;
    }
    TLZWEncoder encoder;
    encoder.EncodePixels(stream, bits, colorLimit, pixels_.data(), (packed & 0x40) != 0, Height(),
                         Width());
}

} // namespace vantile::GIFImage
