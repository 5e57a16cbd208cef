#include "formats/tiff/TiffWriter.h"

#include "image/Bitmap.h"
#include "image/PixelRows.h"
#include "platform/CheckedMath.h"
#include "platform/Errors.h"
#include "platform/Stream.h"

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace vantile::Bmp2Tiff {

namespace {

constexpr std::array<uint8_t, 10> kSoftware = {'M', 'e', 'z', 'z', 'a', 'n', ' ', 'a', 'r', 't'};
// 87.7 pixels per inch.
constexpr uint32_t kResolutionNumerator = 877;
constexpr uint32_t kResolutionDenominator = 10;
constexpr int kMaxSide = 65535;

enum : uint16_t { kAscii = 2, kShort = 3, kLong = 4, kRational = 5, kUndefined = 7 };
constexpr uint16_t kIccProfileTag = 34675;

struct TiffEntry {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    uint32_t value; // a SHORT stands in the low two bytes, the other two are zero
};

// Writes little-endian items and tells where each one went, counted from the
// start of the file.
class TiffOutput {
public:
    TiffOutput(TStream& stream, int dpi) : stream_(stream), start_(stream.Position()), dpi_(dpi) {}

    uint32_t Offset() { return CheckedCast<uint32_t>(stream_.Position() - start_); }
    void Bytes(const uint8_t* bytes, size_t count) { stream_.WriteBuffer(bytes, count); }
    void U16(uint16_t value) { stream_.WriteU16LE(value); }
    void U32(uint32_t value) { stream_.WriteU32LE(value); }

    void Header() {
        const uint8_t order[2] = {'I', 'I'};
        Bytes(order, 2);
        U16(42);
        U32(8); // replaced by the directory's offset once the rows are written
    }
    // The dots per inch asked for, else 87.7.
    uint32_t Resolution() {
        const uint32_t at = Offset();
        U32(dpi_ > 0 ? static_cast<uint32_t>(dpi_) : kResolutionNumerator);
        U32(dpi_ > 0 ? 1 : kResolutionDenominator);
        return at;
    }
    uint32_t Software() {
        const uint32_t at = Offset();
        Bytes(kSoftware.data(), kSoftware.size());
        return at;
    }
    // The profile's bytes, padded to an even length so that what follows
    // starts on a word; none when the profile is empty.
    std::optional<TiffEntry> Profile(std::span<const uint8_t> profile) {
        if (profile.empty())
            return std::nullopt;
        TiffEntry entry{kIccProfileTag, kUndefined, CheckedCast<uint32_t>(profile.size()), 0};
        if (profile.size() <= 4) { // the value itself, in the entry
            for (size_t i = 0; i < profile.size(); ++i)
                entry.value |= uint32_t{profile[i]} << (8 * i);
            return entry;
        }
        entry.value = Offset();
        Bytes(profile.data(), profile.size());
        if (profile.size() % 2 != 0) {
            const uint8_t pad = 0;
            Bytes(&pad, 1);
        }
        return entry;
    }
    // The directory, then its offset patched into the header. The profile's
    // entry, with the highest tag, comes last.
    void Directory(std::span<const TiffEntry> entries, const std::optional<TiffEntry>& profile) {
        const uint32_t at = Offset();
        U16(static_cast<uint16_t>(entries.size() + (profile ? 1 : 0)));
        for (const TiffEntry& e : entries)
            Entry(e);
        if (profile)
            Entry(*profile);
        U32(0); // no next directory
        const int64_t end = stream_.Position();
        stream_.SetPosition(start_ + 4);
        U32(at);
        stream_.SetPosition(end);
    }

private:
    void Entry(const TiffEntry& e) {
        U16(e.tag);
        U16(e.type);
        U32(e.count);
        U32(e.value);
    }

    TStream& stream_;
    int64_t start_;
    int dpi_;
};

// 4- and 8-bit images: the colour map first, the rows, then the directory. A
// 4-bit image is written in whole groups of four pixels.
void WritePaletteLayout(TiffOutput& out, const TBitmap& image, int bits,
                        std::span<const uint8_t> iccProfile) {
    const int width = bits == 8 ? image.Width() : image.Width() / 4 * 4;
    const size_t rowBytes = bits == 8 ? size_t(width) : size_t(width) / 2;
    const size_t entries = size_t{1} << bits;
    const std::vector<TRGB>& palette = image.Palette();

    out.Header();
    const uint32_t colorMap = out.Offset();
    // Each component c becomes the 16-bit c x 256.
    for (uint8_t TRGB::*component : {&TRGB::r, &TRGB::g, &TRGB::b})
        for (size_t i = 0; i < entries; ++i)
            out.U16(static_cast<uint16_t>(i < palette.size() ? palette[i].*component << 8 : 0));
    const uint32_t xResolution = out.Resolution();
    const uint32_t yResolution = out.Resolution();
    const uint32_t software = out.Software();
    const std::optional<TiffEntry> profile = out.Profile(iccProfile);
    const uint32_t strip = out.Offset();
    for (int y = 0; y < image.Height(); ++y)
        out.Bytes(image.ScanLine(y), rowBytes);

    const uint32_t height = static_cast<uint32_t>(image.Height());
    const TiffEntry directory[] = {
        {254, kLong, 1, 0},
        {256, kShort, 1, static_cast<uint32_t>(width)},
        {257, kShort, 1, height},
        {258, kShort, 1, static_cast<uint32_t>(bits)},
        {259, kShort, 1, 1},
        {262, kShort, 1, 3},
        {273, kLong, 1, strip},
        {277, kShort, 1, 1},
        {278, kLong, 1, height},
        {279, kLong, 1, CheckedCast<uint32_t>(CheckedMul<uint64_t>(rowBytes, height))},
        {282, kRational, 1, xResolution},
        {283, kRational, 1, yResolution},
        {296, kShort, 1, 2},
        {305, kAscii, kSoftware.size(), software},
        {320, kShort, static_cast<uint32_t>(3 * entries), colorMap},
    };
    out.Directory(directory, profile);
}

// Every other depth: three 8-bit samples, red, green, blue. A 32-bit pixel
// loses its fourth byte; 15- and 16-bit pixels are widened to 8 bits a sample.
void WriteRgbLayout(TiffOutput& out, const TBitmap& image, std::span<const uint8_t> iccProfile) {
    const int width = image.Width();
    const uint32_t height = static_cast<uint32_t>(image.Height());
    const size_t rowBytes = size_t(width) * 3;

    out.Header();
    const uint32_t xResolution = out.Resolution();
    const uint32_t yResolution = out.Resolution();
    const uint32_t bitsPerSample = out.Offset();
    for (int i = 0; i < 3; ++i)
        out.U16(8);
    const uint32_t software = out.Software();
    const std::optional<TiffEntry> profile = out.Profile(iccProfile);
    const uint32_t strip = out.Offset();
    std::vector<uint8_t> row(rowBytes);
    for (int y = 0; y < image.Height(); ++y) {
        ReadRowBGR(image, y, 0, width, row.data());
        for (size_t i = 0; i < rowBytes; i += 3)
            std::swap(row[i], row[i + 2]);
        out.Bytes(row.data(), rowBytes);
    }

    const TiffEntry directory[] = {
        {254, kLong, 1, 0},
        {256, kShort, 1, static_cast<uint32_t>(width)},
        {257, kShort, 1, height},
        {258, kShort, 3, bitsPerSample},
        {259, kShort, 1, 1},
        {262, kShort, 1, 2},
        {273, kLong, 1, strip},
        {277, kShort, 1, 3},
        {278, kLong, 1, height},
        {279, kLong, 1, CheckedCast<uint32_t>(CheckedMul<uint64_t>(rowBytes, height))},
        {282, kRational, 1, xResolution},
        {283, kRational, 1, yResolution},
        {284, kShort, 1, 1},
        {296, kShort, 1, 2},
        {305, kAscii, kSoftware.size(), software},
    };
    out.Directory(directory, profile);
}

} // namespace

void WriteTiffStream(TStream& stream, const TBitmap& image, std::span<const uint8_t> iccProfile,
                     int dpi) {
    const int bits = image.BitsPerPixel();
    if (image.Bits().empty() || bits == 1)
        return;
    if (image.Width() > kMaxSide || image.Height() > kMaxSide)
        throw EInvalidGraphic(FormatMessage(kTiffTooLarge, image.Width(), image.Height()));
    TiffOutput out(stream, dpi);
    if (bits == 4 || bits == 8)
        WritePaletteLayout(out, image, bits, iccProfile);
    else
        WriteRgbLayout(out, image, iccProfile);
}

void SaveTiffFile(const std::filesystem::path& fileName, const TBitmap& image) {
    TFileStream file(fileName, FileMode::Create);
    WriteTiffStream(file, image);
    file.Close();
}

} // namespace vantile::Bmp2Tiff
