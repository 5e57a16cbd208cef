/*
 * Parses a TIFF header and its first directory into native-order entries, then answers lookups by
 * tag. Read must come first: it fills IfdEntries and sets BasePosition and ByteOrder, which the
 * later stream reads use to place and decode data. Numbers are first taken as little-endian, and
 * SwapEntries puts them right for a big-endian file. GetValue and GetCount need only the entries,
 * while lists and longer fields go through ReadBlock.
 */
#include "image/TiffDirectory.h"

#include "platform/ByteOrder.h"
#include "platform/CheckedMath.h"
#include "platform/Errors.h"
#include "platform/Stream.h"

#include <array>

namespace vantile::GraphicReaders {

namespace {

constexpr size_t kEntryBytes = 12;

uint16_t Swap16(uint16_t v) {
    return static_cast<uint16_t>((v >> 8) | (v << 8));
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
    default:
        return 0;
    }
}

void TTiffDirectory::Read(TStream& stream) {
    BasePosition = stream.Position();
    std::array<uint8_t, 8> header;
    stream.ReadBuffer(header);
    // Both bytes of the big-endian mark are equal, so it can be recognised before the byte order
    // is known.
    ByteOrder = U16LE(header, 0);
    Version = U16LE(header, 2);
    FirstIfdOffset = U32LE(header, 4);
    if (BigEndian()) {
        // A big-endian 42 is stored as 00 2A, arrives here as 0x2A00 and is swapped back to 42.
        Version = Swap16(Version);
        FirstIfdOffset = SwapLong(FirstIfdOffset);
    }
    if (Version != 42)
        throw EInvalidGraphic(kTiffInvalid);

    stream.SetPosition(BasePosition + FirstIfdOffset);
    const uint16_t count = BigEndian() ? stream.ReadU16BE() : stream.ReadU16LE();
    // The count has 16 bits, so this is at most 65535 * 12 = 786420 bytes.
    std::vector<uint8_t> bytes(count * kEntryBytes);
    stream.ReadBuffer(bytes);
    IfdEntries.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const size_t at = i * kEntryBytes;
        IfdEntries[i] = TIfdEntry{U16LE(bytes, at), U16LE(bytes, at + 2), U32LE(bytes, at + 4),
                                  U32LE(bytes, at + 8)};
    }
    if (BigEndian())
        SwapEntries();
}

void TTiffDirectory::SwapEntries() {
    for (TIfdEntry& e : IfdEntries) {
        e.Tag = Swap16(e.Tag);
        // Type and count are put right before the value, because the branches below test them.
        e.DataType = Swap16(e.DataType);
        e.Count = SwapLong(e.Count);
        // The bytes 01 00 00 00 were read as 1, and swapping the low half gives 256; a 32-bit swap
        // would give 0x01000000.
        if (IsShort(e.DataType) && e.Count <= 1)
            e.Value = Swap16(static_cast<uint16_t>(e.Value));
        else if (IsShort(e.DataType) || IsLong(e.DataType) ||
                 (e.DataType == ttUndefined && e.Count > 4))
            e.Value = SwapLong(e.Value);
        else if (e.DataType != ttUndefined)
            e.Value = 0;
    }
}

std::optional<size_t> TTiffDirectory::FindEntry(uint16_t tag) const {
    size_t low = 0;
    size_t high = IfdEntries.size();
    // The tag, if present, lies from low up to but not including high; the loop ends when that
    // range is empty.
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
    // Checked before the type, so a list of any type, or a count of 0, returns the raw field.
    if (e.Count != 1)
        return e.Value;
    if (e.DataType == ttByte)
        return e.Value & 0xFF;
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
    // The type narrows the count here, not the value: a BYTE entry with Count 300 gives 44.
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
    // The sum is 64-bit, so a large offset does not wrap. Comparing it with the size first keeps
    // the remaining length from going negative, which the unsigned cast would turn into a huge
    // one.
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
    // A single value sits in the entry, already in native order, and is returned whole whatever
    // its type, without touching the stream.
    if (e.Count == 1)
        return {e.Value};
    const size_t size = TiffTypeSize(e.DataType);
    if (size == 0)
        return {};
    const std::vector<uint8_t> block = ReadBlock(stream, e.Value, e.Count, size);
    std::vector<uint32_t> values(e.Count);
    // SwapEntries has only corrected the offset; the values it points to are still in file order
    // and are decoded here.
    for (size_t i = 0; i < values.size(); ++i) {
        const size_t at = i * size;
        if (size == 1)
            values[i] = block[at];
        else if (size == 2)
            values[i] = BigEndian() ? U16BE(block, at) : U16LE(block, at);
        else
            values[i] = BigEndian() ? U32BE(block, at) : U32LE(block, at);
    }
    return values;
}

std::vector<uint8_t> TTiffDirectory::ReadUndefined(TStream& stream, uint16_t tag) const {
    const auto index = FindEntry(tag);
    if (!index || IfdEntries[*index].DataType != ttUndefined)
        return {};
    const TIfdEntry& e = IfdEntries[*index];
    if (e.Count > 4)
        return ReadBlock(stream, e.Value, e.Count, 1);
    std::vector<uint8_t> bytes(e.Count);
    // The field's first byte is the lowest of Value in either byte order, since SwapEntries leaves
    // short fields alone. Count 3 with Value 0x00332211 gives 11, 22, 33 in hexadecimal.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(e.Value >> (8 * i));
    return bytes;
}

std::vector<uint32_t> TTiffDirectory::ReadLongs(TStream& stream, uint32_t offset,
                                                size_t count) const {
    // The little-endian reader comes first, then the big-endian one; ReadInOrder picks between
    // them by position.
    return ReadInOrder<uint32_t, U32LE, U32BE>(stream, offset, count);
}

std::vector<uint16_t> TTiffDirectory::ReadWords(TStream& stream, uint32_t offset,
                                                size_t count) const {
    return ReadInOrder<uint16_t, U16LE, U16BE>(stream, offset, count);
}

} // namespace vantile::GraphicReaders
