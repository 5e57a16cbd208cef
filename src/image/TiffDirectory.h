// The header and first image file directory of a TIFF file, and the lookups
// that the TIFF reader makes in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace vantile {
class TStream;
}

namespace vantile::GraphicReaders {

inline constexpr const char* kTiffInvalid = "Fichier TIFF invalide.";

// TIFF 6.0 field types.
enum TTiffDataType : uint16_t {
    ttByte = 1,
    ttAscii = 2,
    ttShort = 3,
    ttLong = 4,
    ttRational = 5,
    ttSByte = 6,
    ttUndefined = 7,
    ttSShort = 8,
    ttSLong = 9,
};

// Bytes of one value of a type when a list is read from an offset; 0 for the
// types whose lists this reader does not read (RATIONAL, UNDEFINED, unknown).
size_t TiffTypeSize(uint16_t dataType);

// One 12-byte directory entry: Value holds the value itself or the offset of
// the values.
struct TIfdEntry {
    uint16_t Tag = 0;
    uint16_t DataType = 0;
    uint32_t Count = 0;
    uint32_t Value = 0;
    friend bool operator==(const TIfdEntry&, const TIfdEntry&) = default;
};

class TTiffDirectory {
public:
    // Reads the 8-byte header and the first directory from the stream's
    // position, which becomes BasePosition: every offset of the file counts
    // from there, so a TIFF image embedded in a larger stream reads correctly.
    // A version other than 42 is "Fichier TIFF invalide."; a header or
    // directory cut short is the stream's read error. Only the first image is
    // read: the offset of the next directory is not.
    void Read(TStream& stream);

    bool BigEndian() const { return ByteOrder == 0x4D4D; }

    // Binary search by tag: TIFF keeps entries in ascending tag order, and an
    // entry out of that order may not be found.
    std::optional<size_t> FindEntry(uint16_t tag) const;
    // The value of a single BYTE, SHORT, SSHORT, LONG or SLONG (cut to the
    // type's width); Value itself (the offset) when Count is not 1; the default
    // for an absent tag or a single value of any other type.
    uint32_t GetValue(uint16_t tag, uint32_t defaultValue) const;
    // Count cut to the type's width (8 bits for BYTE, 16 for SHORT and SSHORT);
    // the default for an absent tag or another type.
    uint32_t GetCount(uint16_t tag, uint32_t defaultValue) const;
    // Empty for an absent tag; [Value] when Count is 1; otherwise Count values
    // read from the offset Value, always from the offset, also when TIFF would
    // keep two 16-bit values inside the entry. Types without a size give an
    // empty list. A list that the file cannot hold is the stream's read error,
    // raised before anything is allocated.
    std::vector<uint32_t> ReadValueList(TStream& stream, uint16_t tag) const;

    // The bytes of an UNDEFINED field (an embedded ICC profile, ...): those
    // inside the entry for four or fewer, else Count bytes from the offset
    // Value, checked against the stream first. Empty for an absent tag or
    // another type.
    std::vector<uint8_t> ReadUndefined(TStream& stream, uint16_t tag) const;

    // count 32-bit values at the offset, in the file's byte order.
    std::vector<uint32_t> ReadLongs(TStream& stream, uint32_t offset, size_t count) const;
    // count 16-bit values at the offset, in the file's byte order.
    std::vector<uint16_t> ReadWords(TStream& stream, uint32_t offset, size_t count) const;

    // Puts every entry of a big-endian file, read as little-endian numbers,
    // into native order. A single SHORT or SSHORT value is the big-endian
    // number in the first two bytes of Value; the Value of a SHORT or SSHORT
    // list, of every LONG and SLONG entry and of an UNDEFINED field of more
    // than four bytes (an offset) is reversed as a 32-bit number; the bytes
    // of a shorter UNDEFINED field stay in file order; the Value of any other
    // type becomes 0.
    void SwapEntries();

    uint16_t ByteOrder = 0; // 0x4D4D ("MM") big-endian; anything else little-endian
    uint16_t Version = 0;
    uint32_t FirstIfdOffset = 0;
    std::vector<TIfdEntry> IfdEntries;
    int64_t BasePosition = 0;

private:
    // Moves to the offset and reads count values of size bytes, checking
    // first that the stream holds them.
    std::vector<uint8_t> ReadBlock(TStream& stream, uint32_t offset, size_t count,
                                   size_t size) const;
    // count values of type T at the offset, each read by Little or Big as the
    // file's byte order says.
    template <class T, auto Little, auto Big>
    std::vector<T> ReadInOrder(TStream& stream, uint32_t offset, size_t count) const {
        const std::vector<uint8_t> block = ReadBlock(stream, offset, count, sizeof(T));
        std::vector<T> values(count);
        for (size_t i = 0; i < count; ++i)
            values[i] = BigEndian() ? Big(block, sizeof(T) * i) : Little(block, sizeof(T) * i);
        return values;
    }
};

} // namespace vantile::GraphicReaders
