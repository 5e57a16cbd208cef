/*
 * Turns a bitmap into a Targa stream. SaveTargaImage first brings the image to a layout Targa can
 * hold, converting a copy where needed, and WriteTarga then emits header, ID, colour map and rows
 * in that fixed order. The byte width of a pixel, worked out once, decides the image type, whether
 * a map follows and how long a row is, so those parts agree with each other.
 */
#include "formats/targa/TargaWriter.h"

#include "formats/targa/TargaGraphic.h"
#include "formats/targa/TargaPackets.h"
#include "image/PixelRows.h"
#include "platform/ByteOrder.h"
#include "platform/CheckedMath.h"
#include "platform/Errors.h"
#include "platform/Prompts.h"
#include "platform/Stream.h"

#include <algorithm>
#include <array>

namespace vantile::GraphicReaders {

namespace {

constexpr int kMaxSide = 65535;

// 1-bit, 4-bit and bit-field images would fall into the 3-byte default, so SaveTargaImage converts
// them before this is called.
int TargaBytesPerPixelOf(const TBitmap& image) {
    switch (image.PixelFormat()) {
    case TPixelFormat::pf8bit:
        return 1;
    case TPixelFormat::pf15bit:
    case TPixelFormat::pf16bit:
        return 2;
    case TPixelFormat::pf32bit:
        return 4;
    default:
        return 3; // 24-bit and the device-dependent layout, which is 24-bit here
    }
}

// The same indices one byte each, with the same palette: no colour changes.
TBitmap IndicesAs8Bit(const TBitmap& source) {
    TBitmap eight;
    eight.SetPixelFormat(TPixelFormat::pf8bit);
    eight.SetPalette(source.Palette());
    eight.SetSize(source.Width(), source.Height());
    for (int y = 0; y < eight.Height(); ++y)
        ReadRowIndices(source, y, 0, source.Width(), eight.ScanLine(y));
    return eight;
}

void WriteHeader(TStream& stream, const TBitmap& image, int bytesPerPixel, bool compressed,
                 size_t idLength) {
    std::array<uint8_t, 18> h{};
    const bool mapped = bytesPerPixel == 1;
    h[0] = static_cast<uint8_t>(idLength);
    h[1] = mapped ? 1 : 0;
    // An 8-bit image is type 1 raw or 9 packed; the wider ones are type 2 or 10.
    h[2] = static_cast<uint8_t>(compressed ? (mapped ? 9 : 10) : (mapped ? 1 : 2));
    // The colour map fields say 256 entries of 24 bits even when no map follows.
    PutU16LE(h, 5, 256);
    h[7] = 24;
    PutU16LE(h, 12, static_cast<uint16_t>(image.Width()));
    PutU16LE(h, 14, static_cast<uint16_t>(image.Height()));
    // A 15-bit image is declared as 16 bits here, since its pixels take two bytes.
    h[16] = static_cast<uint8_t>(8 * bytesPerPixel);
    h[17] = 0x20; // rows run from the top
    stream.WriteBuffer(h);
}

void WriteColorMap(TStream& stream, const std::vector<TRGB>& palette) {
    // The map is 768 bytes whatever the palette's size, to match the 256 entries in the header.
    // Entries the palette lacks stay black, and each colour is stored blue first.
    std::array<uint8_t, 256 * 3> map{};
    for (size_t i = 0; i < palette.size() && i < 256; ++i) {
        map[3 * i] = palette[i].b;
        map[3 * i + 1] = palette[i].g;
        map[3 * i + 2] = palette[i].r;
    }
    stream.WriteBuffer(map);
}

// A short write becomes an exception, so a truncated row can't pass for success.
void WriteRow(TStream& stream, const uint8_t* bytes, size_t count) {
    if (stream.Write(bytes, count) != count)
        throw EWriteError(kTargaCannotWrite);
}

void WriteTarga(const TBitmap& image, const std::vector<uint8_t>& imageId, TStream& stream,
                bool compressed) {
    if (image.Empty())
        return;
    // Checked before anything is written, so a refused image leaves the stream untouched. Without
    // it the header's 16-bit cast would turn a width of 65536 into 0.
    if (image.Width() > kMaxSide || image.Height() > kMaxSide)
        throw EInvalidGraphic(FormatMessage(kTargaTooLarge, image.Width(), image.Height()));
    // The header's length byte and the ID bytes written after it must both use this capped value,
    // or a reader would look for the map or pixels in the wrong place.
    const int bytesPerPixel = TargaBytesPerPixelOf(image);
    // The ID length is one byte.
    const size_t idLength = std::min<size_t>(imageId.size(), 255);
    WriteHeader(stream, image, bytesPerPixel, compressed, idLength);
    stream.WriteBuffer(imageId.data(), idLength);
    if (bytesPerPixel == 1)
        WriteColorMap(stream, image.Palette());

    // Pixel bytes go out as the image holds them, whatever the format.
    const size_t rowBytes = size_t(image.Width()) * size_t(bytesPerPixel);
    if (!compressed) {
        for (int y = 0; y < image.Height(); ++y)
            WriteRow(stream, image.ScanLine(y), rowBytes);
        return;
    }
    // Twice the row size covers the worst case, a lone one-byte pixel that costs a control byte as
    // well. The buffer is reused for each row.
    std::vector<uint8_t> packed(CheckedMul<size_t>(rowBytes, 2), 0);
    for (int y = 0; y < image.Height(); ++y) {
        // Each row is encoded by itself, so no packet crosses from one row into the next.
        const size_t n = GraphicCompression::EncodeTargaPackets(
            std::span(image.ScanLine(y), rowBytes), packed, image.Width(), bytesPerPixel);
        WriteRow(stream, packed.data(), n);
    }
}

} // namespace

void SaveTargaImage(const TBitmap& image, const std::vector<uint8_t>& imageId, TStream& stream,
                    bool compressed, Prompts& prompts) {
    switch (image.PixelFormat()) {
    case TPixelFormat::pf1bit:
    case TPixelFormat::pf4bit:
        if (prompts.Ask(MsgKind::Warning, kTargaConvertQuestion,
                        MsgButton::OK | MsgButton::Cancel) != MsgButton::OK)
            return;
        WriteTarga(IndicesAs8Bit(image), imageId, stream, compressed);
        return;
    case TPixelFormat::pfCustom: {
        // Bit-field pixels have no Targa layout: they go out as 24-bit.
        TBitmap wide(image);
        wide.SetPixelFormat(TPixelFormat::pf24bit);
        WriteTarga(wide, imageId, stream, compressed);
        return;
    }
    default:
        WriteTarga(image, imageId, stream, compressed);
        return;
    }
}

} // namespace vantile::GraphicReaders
