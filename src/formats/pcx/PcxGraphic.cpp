#include "formats/pcx/PcxGraphic.h"

#include "formats/shared/Decoders.h"
#include "platform/ByteOrder.h"
#include "platform/CheckedMath.h"
#include "platform/Errors.h"
#include "platform/Palettes.h"
#include "platform/Stream.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

namespace vantile::GraphicReaders {

namespace {

constexpr int kHeaderSize = 128;
// The byte 12 and 256 red, green, blue triples at the very end of an 8-bit file.
constexpr int64_t kPaletteBlockSize = 769;
constexpr uint8_t kPaletteBlockMark = 12;
// A run-length packet of two bytes gives at most 63 bytes.
constexpr TPackingRatio kBestPacking{63, 2};

struct PcxHeader {
    uint8_t manufacturer = 0;
    uint8_t version = 0;
    uint8_t encoding = 0;
    uint8_t bitsPerPlane = 0;
    uint16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    std::array<TRGB, 16> colorMap{};
    uint8_t planes = 0;
    uint16_t bytesPerLine = 0;
    uint16_t paletteInfo = 0;

    bool Packed() const { return encoding == 1; }
    bool GreyFlag() const { return paletteInfo == 2; }
    int Width() const { return int{xMax} - int{xMin} + 1; }
    int Height() const { return int{yMax} - int{yMin} + 1; }
    size_t RowStride() const { return size_t{planes} * bytesPerLine; }
};

PcxHeader ReadHeader(TStream& stream) {
    std::array<uint8_t, kHeaderSize> b;
    stream.ReadBuffer(b);
    PcxHeader h;
    h.manufacturer = b[0];
    h.version = b[1];
    h.encoding = b[2];
    h.bitsPerPlane = b[3];
    h.xMin = U16LE(b, 4);
    h.yMin = U16LE(b, 6);
    h.xMax = U16LE(b, 8);
    h.yMax = U16LE(b, 10);
    for (size_t i = 0; i < 16; ++i)
        h.colorMap[i] = TRGB{b[16 + 3 * i], b[17 + 3 * i], b[18 + 3 * i]};
    h.planes = b[65];
    h.bytesPerLine = U16LE(b, 66);
    h.paletteInfo = U16LE(b, 68);
    return h;
}

std::optional<TPixelFormat> FormatOf(const PcxHeader& h) {
    if (h.bitsPerPlane == 1 && h.planes == 1)
        return TPixelFormat::pf1bit;
    if (h.bitsPerPlane == 1 && h.planes == 4)
        return TPixelFormat::pf4bit;
    if (h.bitsPerPlane == 8 && h.planes == 1)
        return TPixelFormat::pf8bit;
    if (h.bitsPerPlane == 8 && h.planes == 3)
        return TPixelFormat::pf24bit;
    return std::nullopt;
}

// The palette block of an 8-bit image, read without moving the stream.
// Without the block, a grey ramp: the grey flag asks for it, and it is also
// what a file that says nothing about its colours gets.
std::vector<TRGB> ReadPaletteBlock(TStream& stream) {
    const int64_t position = stream.Position();
    stream.SetPosition(stream.Size() - kPaletteBlockSize);
    std::vector<TRGB> palette;
    if (stream.ReadU8() == kPaletteBlockMark) {
        std::array<uint8_t, 768> rgb;
        stream.ReadBuffer(rgb);
        palette.resize(256);
        for (size_t i = 0; i < 256; ++i)
            palette[i] = TRGB{rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
    } else {
        palette = GrayRamp(256, 1);
    }
    stream.SetPosition(position);
    return palette;
}

std::vector<TRGB> PaletteOf(TStream& stream, const PcxHeader& h, TPixelFormat format) {
    if (format != TPixelFormat::pf1bit && h.version == 3) {
        const auto standard = DefaultPalette16();
        return {standard.begin(), standard.end()};
    }
    switch (format) {
    case TPixelFormat::pf1bit:
        return {TRGB{0, 0, 0}, TRGB{255, 255, 255}};
    case TPixelFormat::pf4bit:
        if (h.GreyFlag())
            return GrayRamp(16, 16);
        return {h.colorMap.begin(), h.colorMap.end()};
    default:
        return ReadPaletteBlock(stream);
    }
}

// Bytes of one plane that the image width needs.
size_t PlaneBytesNeeded(const PcxHeader& h) {
    const size_t width = static_cast<size_t>(h.Width());
    return h.bitsPerPlane == 1 ? (width + 7) / 8 : width;
}

// Four bit planes, plane k giving bit k of each pixel; two pixels per output byte.
void PlanesToNibbles(std::span<const uint8_t> row, size_t bytesPerLine, int width, uint8_t* out) {
    for (int x = 0; x < width; ++x) {
        const size_t byte = static_cast<size_t>(x) / 8;
        const int shift = 7 - (x % 8);
        int value = 0;
        for (size_t k = 0; k < 4; ++k)
            value |= ((row[k * bytesPerLine + byte] >> shift) & 1) << k;
        uint8_t& target = out[x / 2];
        target =
            (x % 2 == 0) ? static_cast<uint8_t>(value << 4) : static_cast<uint8_t>(target | value);
    }
}

void PlanesToBgr(std::span<const uint8_t> row, size_t bytesPerLine, int width, uint8_t* out) {
    const uint8_t* red = row.data();
    const uint8_t* green = red + bytesPerLine;
    const uint8_t* blue = green + bytesPerLine;
    for (size_t x = 0; x < static_cast<size_t>(width); ++x) {
        out[3 * x] = blue[x];
        out[3 * x + 1] = green[x];
        out[3 * x + 2] = red[x];
    }
}

// The image data: unpacked rows, or the whole image unpacked in one go. Rows
// that the data do not reach stay zero.
std::vector<uint8_t> ReadImageData(TStream& stream, const PcxHeader& h, int64_t remaining) {
    std::vector<uint8_t> data(static_cast<size_t>(remaining));
    data.resize(stream.Read(data.data(), data.size()));
    if (!h.Packed())
        return data;
    const size_t unpacked = CheckedMul<size_t>(static_cast<size_t>(h.Height()), h.RowStride());
    std::vector<uint8_t> rows(unpacked, 0);
    std::span<const uint8_t> source(data);
    GraphicCompression::TPCXRLE decoder;
    decoder.Decode(source, rows, static_cast<int32_t>(std::min<size_t>(data.size(), INT32_MAX)),
                   static_cast<int32_t>(std::min<size_t>(unpacked, INT32_MAX)));
    return rows;
}

void ConvertRows(const PcxHeader& h, std::span<const uint8_t> data, TBitmap& image) {
    const size_t stride = h.RowStride();
    // A row the data end inside is completed with zeros.
    std::vector<uint8_t> row(stride, 0);
    const int width = h.Width();
    for (int y = 0; y < h.Height(); ++y) {
        const size_t start = static_cast<size_t>(y) * stride;
        const size_t available = start < data.size() ? std::min(stride, data.size() - start) : 0;
        if (available > 0)
            std::memcpy(row.data(), &data[start], available);
        std::fill(row.begin() + static_cast<ptrdiff_t>(available), row.end(), uint8_t{0});
        uint8_t* out = image.ScanLine(y);
        switch (image.PixelFormat()) {
        case TPixelFormat::pf4bit:
            PlanesToNibbles(row, h.bytesPerLine, width, out);
            break;
        case TPixelFormat::pf24bit:
            PlanesToBgr(row, h.bytesPerLine, width, out);
            break;
        default: // 1 and 8 bits: the row as it is
            std::memcpy(out, row.data(), PlaneBytesNeeded(h));
            break;
        }
    }
}

} // namespace

const TGraphicClass& TPCXGraphic::ClassInfo() {
    static const TGraphicClass info{"TPCXGraphic", [] { return std::make_unique<TPCXGraphic>(); }};
    return info;
}

std::unique_ptr<TGraphic> TPCXGraphic::Clone() const {
    return std::make_unique<TPCXGraphic>(*this);
}

void TPCXGraphic::LoadFromStream(TStream& stream) {
    Clear();
    const PcxHeader h = ReadHeader(stream);
    int64_t remaining = stream.Remaining();
    if (h.manufacturer != 10 && h.manufacturer != 205)
        throw EInvalidGraphic(kPcxNotPcx);
    const std::optional<TPixelFormat> format = FormatOf(h);
    if (!format)
        throw EInvalidGraphic(kPcxBadPixelFormat);
    if (*format == TPixelFormat::pf8bit) {
        if (remaining < kPaletteBlockSize)
            throw EIntOverflow(msg::IntOverflow);
        remaining -= kPaletteBlockSize;
    }

    TBitmap image;
    image.SetPixelFormat(*format);
    if (*format != TPixelFormat::pf24bit)
        image.SetPalette(PaletteOf(stream, h, *format));

    if (h.xMax < h.xMin || h.yMax < h.yMin)
        throw EInvalidGraphic(kPcxBadBounds);
    // Each plane's row must hold the pixels of the width: the planes of a row
    // are found at multiples of the bytes per line.
    if (PlaneBytesNeeded(h) > h.bytesPerLine)
        throw EInvalidGraphic(kPcxShortLines);
    TBitmap::CheckGridSize(h.Width(), h.Height());
    // Short packed data load with blank rows at the bottom, but data that could
    // not fill the image even at the best packing are refused before the rows
    // are allocated. The padding of the lines is left out, in the file's favour.
    TBitmap::CheckGridFitsData(h.Width(), h.Height(), int64_t{h.bitsPerPlane} * h.planes, remaining,
                               h.Packed() ? kBestPacking : TPackingRatio{});
    image.SetSize(h.Width(), h.Height());

    const std::vector<uint8_t> data = ReadImageData(stream, h, remaining);
    ConvertRows(h, data, image);
    TakePixels(std::move(image));
}

} // namespace vantile::GraphicReaders
