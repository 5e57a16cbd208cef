/*
 * Reads a TIFF header and its first directory, then answers lookups by tag. Read must succeed
 * first: it sets the base position and byte order that the other methods depend on, and fills
 * IfdEntries with fields already converted from the file's order. Lists stored outside the
 * directory are fetched on request through ReadBlock, which checks their extent, and are converted
 * element by element afterwards. Those later calls need a stream with the same content at the same
 * positions.
 */
#include "readers/TiffDirectory.h"

#include "platform/CheckedMath.h"
#include "platform/Errors.h"
#include "platform/Stream.h"
#include "readers/SampleConverters.h"

#include <array>

namespace vantile::GraphicReaders {

namespace {

constexpr size_t kEntryBytes = 12;

uint16_t Swap16(uint16_t v) {
    return static_cast<uint16_t>((v >> 8) | (v << 8));
}

uint16_t LE16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t LE32(const uint8_t* p) {
    // Each byte is widened before its shift, since 128 or more shifted left by 24 does not fit a
    // signed int.
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

bool IsShort(uint16_t type) {
    return type == ttShort || type == ttSShort;
}
bool IsLong(uint16_t type) {
    return type == ttLong || type == ttSLong;
}

} // namespace

size_t TiffTypeSize(uint16_t dataType) {
    switch (dataType) {
    case ttByte:
    case ttAscii:
    case ttSByte:
        return 1;
    case ttShort:
    case ttSShort:
        return 2;
    case ttLong:
    case ttSLong:
        return 4;
    // Other types have no size here, which ReadValueList turns into an empty list.
    default:
        return 0;
    }
}

void TTiffDirectory::Read(TStream& stream) {
    // Offsets in the file count from this point, so a TIFF may start in the middle of a stream.
    BasePosition = stream.Position();
    std::array<uint8_t, 8> header;
    stream.ReadBuffer(header);
    // The order mark is two equal letters, II or MM, so it reads the same in either byte order.
    ByteOrder = LE16(&header[0]);
    Version = LE16(&header[2]);
    FirstIfdOffset = LE32(&header[4]);
    // In a big-endian file the version bytes 00 2A first read as 0x2A00 and become 42 only after
    // the swap, so the check has to follow it.
    if (BigEndian()) {
        Version = Swap16(Version);
        FirstIfdOffset = SwapLong(FirstIfdOffset);
    }
    if (Version != 42)
        throw EInvalidGraphic(kTiffInvalid);

    stream.SetPosition(BasePosition + FirstIfdOffset);
    const uint16_t count = BigEndian() ? stream.ReadU16BE() : stream.ReadU16LE();
    // The count has 16 bits, which limits this buffer to 65535 * 12 = 786420 bytes. A short
    // directory throws before IfdEntries is touched.
    std::vector<uint8_t> bytes(count * kEntryBytes);
    stream.ReadBuffer(bytes);
    IfdEntries.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = &bytes[i * kEntryBytes];
        // An entry is a 2-byte tag, a 2-byte type, a 4-byte count and a 4-byte value or offset.
        IfdEntries[i] = TIfdEntry{LE16(e), LE16(e + 2), LE32(e + 4), LE32(e + 8)};
    }
    if (BigEndian())
        SwapEntries();
}

void TTiffDirectory::SwapEntries() {
    for (TIfdEntry& e : IfdEntries) {
        e.Tag = Swap16(e.Tag);
        e.DataType = Swap16(e.DataType);
        e.Count = SwapLong(e.Count);
        // Type and count must be swapped before this test reads them. A single short fills the
        // first two bytes of the field: 3 is stored as 00 03 00 00, whose low half reads as 0x0300
        // and swaps to 3. Swapping all four bytes would give 0x00030000.
        if (IsShort(e.DataType) && e.Count <= 1)
            e.Value = Swap16(static_cast<uint16_t>(e.Value));
        else if (IsShort(e.DataType) || IsLong(e.DataType))
            e.Value = SwapLong(e.Value);
        else
            e.Value = 0;
    }
}

// The binary search relies on ascending tags, as TIFF prescribes; Read keeps the entries in file
// order.
std::optional<size_t> TTiffDirectory::FindEntry(uint16_t tag) const {
    size_t low = 0;
    size_t high = IfdEntries.size();
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        const uint16_t found = IfdEntries[middle].Tag;
        if (found == tag)
            return middle;
        if (found < tag)
            low = middle + 1;
        else
            high = middle;
    }
    return std::nullopt;
}

uint32_t TTiffDirectory::GetValue(uint16_t tag, uint32_t defaultValue) const {
    const auto index = FindEntry(tag);
    if (!index)
        return defaultValue;
    const TIfdEntry& e = IfdEntries[*index];
    if (e.Count != 1)
        return e.Value;
    if (e.DataType == ttByte)
        return e.Value & 0xFF;
    // Bytes of the field beyond the value are masked off: 0x12340005 gives 5 for a short.
    if (IsShort(e.DataType))
        return e.Value & 0xFFFF;
    if (IsLong(e.DataType))
        return e.Value;
    return defaultValue;
}

uint32_t TTiffDirectory::GetCount(uint16_t tag, uint32_t defaultValue) const {
    const auto index = FindEntry(tag);
    if (!index)
        return defaultValue;
    const TIfdEntry& e = IfdEntries[*index];
    if (e.DataType == ttByte)
        return e.Count & 0xFF;
    if (IsShort(e.DataType))
        return e.Count & 0xFFFF;
    if (IsLong(e.DataType))
        return e.Count;
    return defaultValue;
}

std::vector<uint8_t> TTiffDirectory::ReadBlock(TStream& stream, uint32_t offset, size_t count,
                                               size_t size) const {
    // For a stream of 100 bytes and a block at 90, 10 bytes pass and 11 are refused. Testing the
    // start first keeps the difference from going negative before its unsigned cast.
    const int64_t at = BasePosition + offset;
    const size_t bytes = CheckedMul(count, size);
    // A list longer than the stream is refused before its buffer exists.
    if (at > stream.Size() || static_cast<uint64_t>(stream.Size() - at) < bytes)
        throw EReadError(msg::ReadError);
    stream.SetPosition(at);
    std::vector<uint8_t> block(bytes);
    stream.ReadBuffer(block);
    return block;
}

std::vector<uint32_t> TTiffDirectory::ReadValueList(TStream& stream, uint16_t tag) const {
    const auto index = FindEntry(tag);
    if (!index)
        return {};
    const TIfdEntry& e = IfdEntries[*index];
    // A single value sits in the entry itself, so the stream is neither read nor moved.
    if (e.Count == 1)
        return {e.Value};
    const size_t size = TiffTypeSize(e.DataType);
    if (size == 0)
        return {};
    const std::vector<uint8_t> block = ReadBlock(stream, e.Value, e.Count, size);
    std::vector<uint32_t> values(e.Count);
    for (size_t i = 0; i < values.size(); ++i) {
        // Elements widen without their sign: a ttSShort of -1 comes out as 65535.
        const uint8_t* p = &block[i * size];
        if (size == 1)
            values[i] = p[0];
        else if (size == 2)
            values[i] = BigEndian() ? Swap16(LE16(p)) : LE16(p);
        else
            values[i] = BigEndian() ? SwapLong(LE32(p)) : LE32(p);
    }
    return values;
}

std::vector<uint32_t> TTiffDirectory::ReadLongs(TStream& stream, uint32_t offset,
                                                size_t count) const {
    const std::vector<uint8_t> block = ReadBlock(stream, offset, count, 4);
    std::vector<uint32_t> values(count);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t v = LE32(&block[4 * i]);
        values[i] = BigEndian() ? SwapLong(v) : v;
    }
    return values;
}

std::vector<uint16_t> TTiffDirectory::ReadWords(TStream& stream, uint32_t offset,
                                                size_t count) const {
    // The bytes 01 02 give 0x0201 from LE16, and the swap for a big-endian file makes it 0x0102.
    const std::vector<uint8_t> block = ReadBlock(stream, offset, count, 2);
    std::vector<uint16_t> values(count);
    for (size_t i = 0; i < count; ++i) {
        const uint16_t v = LE16(&block[2 * i]);
        values[i] = BigEndian() ? Swap16(v) : v;
    }
    return values;
}

} // namespace vantile::GraphicReaders
