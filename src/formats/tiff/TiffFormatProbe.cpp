// The TIFF probe: the size and the bits per sample of the first directory,
// read the way the TIFF reader reads them.
#include "formats/tiff/TiffFormat.h"

#include "formats/shared/Probes.h"

#include "platform/CheckedMath.h"

#include <algorithm>
#include <vector>

namespace vantile::LireEntete1 {

namespace {

enum TiffType : uint16_t {
    kByte = 1,
    kShort = 3,
    kLong = 4,
    kSShort = 8,
    kSLong = 9,
};

struct TiffEntry {
    uint16_t tag = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    uint32_t value = 0; // in native order, as the reader puts it
};

// Bytes per value of each type when a list is read from its offset; the
// rationals and undefined bytes count for nothing.
unsigned ValueSize(uint16_t type) {
    static const unsigned sizes[] = {0, 1, 1, 2, 4, 0, 1, 0, 2, 4};
    return type < std::size(sizes) ? sizes[type] : 0;
}

bool IsShort(uint16_t type) {
    return type == kShort || type == kSShort;
}
bool IsLong(uint16_t type) {
    return type == kLong || type == kSLong;
}

class TiffDirectory {
public:
    TiffDirectory(THeaderReader& file, bool bigEndian, uint32_t offset)
        : file_(file), bigEndian_(bigEndian) {
        const uint16_t count = Short(file.Read(offset, 2), 0);
        const THeaderBytes raw = file.Read(int64_t{offset} + 2, size_t{count} * 12);
        entries_.resize(count);
        for (size_t i = 0; i < count; ++i)
            entries_[i] = Entry(raw, i * 12);
    }

    const TiffEntry* Find(uint16_t tag) const {
        // Tags come in ascending order in a TIFF directory.
        size_t low = 0, high = entries_.size();
        while (low < high) {
            const size_t middle = low + (high - low) / 2;
            if (entries_[middle].tag == tag)
                return &entries_[middle];
            if (entries_[middle].tag < tag)
                low = middle + 1;
            else
                high = middle;
        }
        return nullptr;
    }

    uint32_t Value(uint16_t tag, uint32_t fallback) const {
        const TiffEntry* entry = Find(tag);
        if (!entry)
            return fallback;
        if (entry->count != 1)
            return entry->value;
        if (entry->type == kByte)
            return entry->value & 0xFF;
        if (IsShort(entry->type))
            return entry->value & 0xFFFF;
        if (IsLong(entry->type))
            return entry->value;
        return fallback;
    }

    // The first `most` values of a tag; a single value is the entry's own.
    std::vector<uint32_t> Values(uint16_t tag, size_t most) const {
        const TiffEntry* entry = Find(tag);
        if (!entry)
            return {};
        if (entry->count == 1)
            return {Value(tag, 0)};
        const size_t count = std::min<size_t>(entry->count, most);
        const unsigned size = ValueSize(entry->type);
        std::vector<uint32_t> values(count, 0);
        if (size == 0)
            return values;
        const THeaderBytes list = file_.Read(entry->value, count * size);
        for (size_t i = 0; i < count; ++i)
            values[i] = size == 1 ? list.U8(i) : size == 2 ? Short(list, i * 2) : Long(list, i * 4);
        return values;
    }

private:
    uint16_t Short(const THeaderBytes& b, size_t at) const {
        return bigEndian_ ? b.U16BE(at) : b.U16LE(at);
    }
    uint32_t Long(const THeaderBytes& b, size_t at) const {
        return bigEndian_ ? b.U32BE(at) : b.U32LE(at);
    }

    // A big-endian entry keeps a short in the first two bytes of its value
    // field, a long or an offset in all four; other types carry no value.
    TiffEntry Entry(const THeaderBytes& raw, size_t at) const {
        TiffEntry e{Short(raw, at), Short(raw, at + 2), Long(raw, at + 4), raw.U32LE(at + 8)};
        if (bigEndian_) {
            if (IsShort(e.type) && e.count <= 1)
                e.value = raw.U16BE(at + 8);
            else if (IsShort(e.type) || IsLong(e.type))
                e.value = raw.U32BE(at + 8);
            else
                e.value = 0;
        }
        return e;
    }

    THeaderReader& file_;
    bool bigEndian_;
    std::vector<TiffEntry> entries_;
};

// The first three sample sizes added up: bilevel and 4-bit images and three
// 16-bit samples besides the sizes Targa pixels have.
constexpr uint8_t kPixelSizes[] = {1, 4, 8, 15, 16, 24, 32, 48};

} // namespace

void ProbeTiff(THeaderReader& file, ProbeResult& result) {
    const THeaderBytes header = file.Read(0, 8);
    const bool bigEndian = header.U16LE(0) == 0x4D4D;
    const uint16_t version = bigEndian ? header.U16BE(2) : header.U16LE(2);
    if (version != 42)
        return;
    const TiffDirectory directory(file, bigEndian, bigEndian ? header.U32BE(4) : header.U32LE(4));
    result.FormatName = "Image TIFF";
    // Sizes of 2^31 and more do not fit the record: the range error says so.
    const int32_t width = CheckedCast<int32_t>(directory.Value(256, 0));
    const int32_t height = CheckedCast<int32_t>(directory.Value(257, 0));
    if (width == 0 || height == 0)
        return;
    if (!directory.Find(258)) {
        result.DepthCode = 1; // a bilevel image leaves BitsPerSample out
    } else {
        uint64_t bits = 0;
        for (uint32_t sampleBits : directory.Values(258, 3))
            bits += sampleBits;
        result.DepthCode = DepthCodeOfBits(bits, kPixelSizes);
    }
    result.SetSize(width, height);
}

} // namespace vantile::LireEntete1
