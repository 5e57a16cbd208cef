#include "formats/psd/PsdGraphic.h"

#include "colour/SampleConverters.h"
#include "formats/shared/Decoders.h"
#include "platform/ByteOrder.h"
#include "platform/CheckedMath.h"
#include "platform/Errors.h"
#include "platform/Stream.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <optional>
#include <span>
#include <vector>

namespace vantile::GraphicReaders {

namespace {

enum PsdMode : uint16_t {
    kBitmap = 0,
    kGreyscale = 1,
    kIndexed = 2,
    kRgb = 3,
    kCmyk = 4,
    kDuotone = 8,
    kLab = 9,
};

constexpr uint32_t kMaxSide = 300000;

// A PackBits packet of two bytes gives at most 128.
constexpr int64_t kBestPackingRatio = 64;

struct PsdHeader {
    uint16_t channels = 0;
    uint32_t height = 0;
    uint32_t width = 0;
    uint16_t depth = 0;
    uint16_t mode = 0;

    bool OneChannel() const {
        return mode == kBitmap || mode == kGreyscale || mode == kIndexed || mode == kDuotone;
    }
    bool Planar() const { return mode == kRgb || mode == kCmyk || mode == kLab; }
    int PlanesNeeded() const { return OneChannel() ? 1 : mode == kCmyk ? 4 : 3; }
};

PsdHeader ReadHeader(TStream& stream) {
    std::array<uint8_t, 26> b;
    stream.ReadBuffer(b);
    if (std::memcmp(b.data(), "8BPS", 4) != 0)
        throw EInvalidGraphic(kPsdInvalid);
    // The version (4) and the reserved bytes (6) are not used.
    PsdHeader h;
    h.channels = U16BE(b, 12);
    h.height = U32BE(b, 14);
    h.width = U32BE(b, 18);
    h.depth = U16BE(b, 22);
    h.mode = U16BE(b, 24);
    return h;
}

std::optional<TPixelFormat> FormatOf(const PsdHeader& h) {
    if (h.mode == kBitmap)
        return TPixelFormat::pf1bit;
    if (h.OneChannel())
        return TPixelFormat::pf8bit;
    if (h.Planar())
        return TPixelFormat::pf24bit;
    return std::nullopt; // multichannel and the rest: no pixels
}

// The image data a header asks for must fit the rest of the file, at the best
// packing once the table of packed row lengths (two bytes a row and channel)
// is set aside, before the grid is allocated. A mode without pixels read is
// held to one channel of its depth: its grid is allocated all the same.
void CheckDataCanFill(const PsdHeader& h, bool packed, int64_t available) {
    const int planes = h.OneChannel() || h.Planar() ? h.PlanesNeeded() : 1;
    const int64_t bits = int64_t{std::max<uint16_t>(h.depth, 1)} * planes;
    if (!packed) {
        TBitmap::CheckGridFitsData(h.width, h.height, bits, available);
        return;
    }
    const TPackingRatio packBits{128, 2, 2 * int64_t{h.channels}};
    TBitmap::CheckGridFitsData(h.width, h.height, bits, available, packBits);
}

// Refuses the depths whose samples the image cannot hold, before anything is
// allocated: bitmap rows are 1 bit a pixel; the other one-channel modes keep
// the high-order byte of 16-bit samples; colour planes are 8 or 16 bits. The
// channels the mode reads must be there.
void CheckLayout(const PsdHeader& h) {
    const bool fits = h.mode == kBitmap ? h.depth == 1 : h.depth == 8 || h.depth == 16;
    if (!fits)
        throw EInvalidGraphic(FormatMessage(kPsdBadDepth, int{h.depth}));
    if (h.channels < h.PlanesNeeded())
        throw EInvalidGraphic(FormatMessage(kPsdTooFewChannels, int{h.channels}, h.PlanesNeeded()));
}

std::vector<TRGB> PaletteOf(const PsdHeader& h, const std::array<uint8_t, 768>& table) {
    const size_t count = h.depth == 1 ? 2 : h.depth == 4 ? 16 : 256;
    std::vector<TRGB> palette(count);
    for (size_t i = 0; i < count; ++i) {
        if (h.depth == 1)
            palette[i] = i == 0 ? TRGB{255, 255, 255} : TRGB{0, 0, 0};
        else if (h.mode == kIndexed)
            palette[i] = TRGB{table[i], table[256 + i], table[512 + i]};
        else
            palette[i] = TRGB{uint8_t(i), uint8_t(i), uint8_t(i)};
    }
    return palette;
}

void SkipSection(TStream& stream) {
    stream.Skip(stream.ReadU32BE());
}

// Exactly count bytes from the stream; a count beyond what the stream holds is
// a short read, found out before the buffer is allocated.
std::vector<uint8_t> ReadBytes(TStream& stream, uint64_t count) {
    if (count > static_cast<uint64_t>(stream.Remaining()))
        throw EReadError(msg::ReadError);
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    stream.ReadBuffer(bytes);
    return bytes;
}

std::vector<uint16_t> ReadByteCounts(TStream& stream, const PsdHeader& h) {
    const std::vector<uint8_t> bytes = ReadBytes(stream, uint64_t{h.channels} * h.height * 2);
    std::vector<uint16_t> counts(bytes.size() / 2);
    for (size_t i = 0; i < counts.size(); ++i)
        counts[i] = U16BE(bytes, 2 * i);
    return counts;
}

// Packed data that could not fill the output even at the best packing are a
// file cut short; refusing them first keeps a tiny file from allocating much.
void CheckPackedCanFill(uint64_t packed, uint64_t unpacked) {
    if (unpacked > packed * kBestPackingRatio)
        throw EReadError(msg::ReadError);
}

void FileRowToImageRow(const PsdHeader& h, std::span<const uint8_t> row, uint8_t* out) {
    if (h.depth == 16) // big-endian samples: the high-order byte comes first
        for (size_t x = 0; x < h.width; ++x)
            out[x] = row[2 * x];
    else
        std::memcpy(out, row.data(), row.size());
}

// Bitmap, greyscale, indexed and duotone: channel 0 only.
void ReadOneChannel(TStream& stream, const PsdHeader& h, bool packed, TBitmap& image) {
    const size_t rowBytes = (size_t{h.width} * h.depth + 7) / 8;
    std::vector<uint8_t> row(rowBytes, 0);
    if (!packed) {
        if (uint64_t{rowBytes} * h.height > static_cast<uint64_t>(stream.Remaining()))
            throw EReadError(msg::ReadError);
        for (uint32_t y = 0; y < h.height; ++y) {
            stream.ReadBuffer(row);
            FileRowToImageRow(h, row, image.ScanLine(static_cast<int>(y)));
        }
        return;
    }
    const std::vector<uint16_t> counts = ReadByteCounts(stream, h);
    const uint64_t total = std::accumulate(counts.begin(), counts.begin() + h.height, uint64_t{0});
    CheckPackedCanFill(total, uint64_t{rowBytes} * h.height);
    const std::vector<uint8_t> data = ReadBytes(stream, total);
    GraphicCompression::TPackbitsRLE decoder;
    size_t position = 0;
    for (uint32_t y = 0; y < h.height; ++y) {
        std::fill(row.begin(), row.end(), uint8_t{0});
        std::span<const uint8_t> source = std::span(data).subspan(position, counts[y]);
        decoder.Decode(source, row, counts[y], static_cast<int32_t>(rowBytes));
        FileRowToImageRow(h, row, image.ScanLine(static_cast<int>(y)));
        position += counts[y];
    }
}

// RGB, CMYK and Lab: the planes one after another. Only the planes the mode
// uses are unpacked; alpha and spot channels come after them.
void ReadPlanes(TStream& stream, const PsdHeader& h, bool packed, TBitmap& image) {
    const size_t bytesPerSample = h.depth / 8;
    const size_t rowBytes = CheckedMul<size_t>(h.width, bytesPerSample);
    const size_t planeSize = CheckedMul<size_t>(rowBytes, h.height);
    const size_t planes = static_cast<size_t>(h.PlanesNeeded());
    std::vector<uint8_t> buffer;
    if (packed) {
        const std::vector<uint16_t> counts = ReadByteCounts(stream, h);
        const uint64_t total = std::accumulate(counts.begin(), counts.end(), uint64_t{0});
        CheckPackedCanFill(total, uint64_t{planeSize} * planes);
        const std::vector<uint8_t> data = ReadBytes(stream, total);
        buffer.assign(planeSize * planes, 0);
        std::span<const uint8_t> source(data);
        GraphicCompression::TPackbitsRLE decoder;
        decoder.Decode(source, buffer, static_cast<int32_t>(std::min<uint64_t>(total, INT32_MAX)),
                       static_cast<int32_t>(std::min<size_t>(buffer.size(), INT32_MAX)));
    } else {
        buffer = ReadBytes(stream, uint64_t{planeSize} * planes);
    }
    if (bytesPerSample == 2)
        SwapWords(buffer, buffer.size() / 2);

    const std::span<uint8_t> all(buffer);
    auto plane = [&](size_t k) { return all.subspan(k * planeSize, planeSize); };
    if (h.mode == kCmyk)
        for (uint8_t& b : all.first(4 * planeSize))
            b = static_cast<uint8_t>(255 - b);
    if (h.mode == kLab)
        for (uint8_t& b : all.subspan(planeSize, 2 * planeSize))
            b = static_cast<uint8_t>(b - 128);

    const int sampleCount = static_cast<int>(h.width * planes);
    const size_t outBytes = size_t{h.width} * 3;
    for (uint32_t y = 0; y < h.height; ++y) {
        auto row = [&](size_t k) { return plane(k).subspan(y * rowBytes, rowBytes); };
        const std::span<uint8_t> out(image.ScanLine(static_cast<int>(y)), outBytes);
        if (h.mode == kRgb)
            RgbPlanesToBgr(row(0), row(1), row(2), sampleCount, h.depth, out);
        else if (h.mode == kCmyk)
            CmykPlanesToBgr(row(0), row(1), row(2), sampleCount, h.depth, out, row(3));
        else
            LabPlanesToBgr(row(0), row(1), row(2), sampleCount, h.depth, out);
    }
}

} // namespace

const TGraphicClass& TPSDGraphic::ClassInfo() {
    static const TGraphicClass info{"TPSDGraphic", [] { return std::make_unique<TPSDGraphic>(); }};
    return info;
}

std::unique_ptr<TGraphic> TPSDGraphic::Clone() const {
    return std::make_unique<TPSDGraphic>(*this);
}

void TPSDGraphic::LoadFromStream(TStream& stream) {
    Clear();
    const PsdHeader h = ReadHeader(stream);
    const std::optional<TPixelFormat> format = FormatOf(h);
    TBitmap image;
    if (format) {
        CheckLayout(h);
        image.SetPixelFormat(*format);
    }

    const uint32_t colorDataLength = stream.ReadU32BE();
    if (h.mode == kIndexed) {
        // The table holds 256 colours; anything after them is skipped.
        const uint32_t kept = std::min<uint32_t>(colorDataLength, colorTable_.size());
        colorTable_.fill(0);
        stream.ReadBuffer(colorTable_.data(), kept);
        stream.Skip(colorDataLength - kept);
    } else {
        stream.Skip(colorDataLength);
    }
    if (h.OneChannel())
        image.SetPalette(PaletteOf(h, colorTable_));

    if (h.width > kMaxSide || h.height > kMaxSide)
        throw EInvalidGraphic(FormatMessage(kPsdBadSize, h.width, h.height));
    TBitmap::CheckGridSize(h.width, h.height);
    SkipSection(stream); // image resources
    SkipSection(stream); // layer and mask information
    const bool packed = stream.ReadU16BE() == 1;
    CheckDataCanFill(h, packed, stream.Remaining());
    image.SetSize(static_cast<int>(h.width), static_cast<int>(h.height));
    if (format && h.OneChannel())
        ReadOneChannel(stream, h, packed, image);
    else if (format)
        ReadPlanes(stream, h, packed, image);
    TakePixels(std::move(image));
}

} // namespace vantile::GraphicReaders
