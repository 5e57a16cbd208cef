// Small image headers for the header probe tests: only the fields the probes
// read, the rest zero.
#pragma once

#include "support/TempDir.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vantile::probe_fixtures {

// Bytes written field by field; Put* write at an offset and grow the buffer.
struct Bytes {
    std::vector<uint8_t> data;

    explicit Bytes(size_t size = 0) : data(size, 0) {}

    // Writing past the end grows the buffer with zeros, so fields can be set in any order and the
    // gaps read as zero. Only the low 8 bits of the value are kept.
    Bytes& U8(size_t at, unsigned v) {
        Grow(at + 1);
        data[at] = static_cast<uint8_t>(v);
        return *this;
    }
    // The shift binds tighter than the mask: 0x1234 gives 0x34 then 0x12.
    Bytes& U16LE(size_t at, unsigned v) { return U8(at, v & 0xFF).U8(at + 1, v >> 8 & 0xFF); }
    Bytes& U16BE(size_t at, unsigned v) { return U8(at, v >> 8 & 0xFF).U8(at + 1, v & 0xFF); }
    Bytes& U32LE(size_t at, uint32_t v) { return U16LE(at, v & 0xFFFF).U16LE(at + 2, v >> 16); }
    Bytes& U32BE(size_t at, uint32_t v) { return U16BE(at, v >> 16).U16BE(at + 2, v & 0xFFFF); }
    // No terminating zero is written.
    Bytes& Text(size_t at, const std::string& text) {
        for (size_t i = 0; i < text.size(); ++i)
            U8(at + i, static_cast<uint8_t>(text[i]));
        return *this;
    }
    // Never shrinks, so a smaller size leaves the data alone.
    void Grow(size_t size) {
        if (data.size() < size)
            data.resize(size, 0);
    }
};

inline std::filesystem::path WriteFile(const test::TempDir& dir, const std::string& name,
                                       const std::vector<uint8_t>& bytes) {
    const std::filesystem::path path = dir / name;
    // The stream is a temporary: it is flushed and closed at the end of this statement, before the
    // caller gets the path.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
}

inline Bytes Targa(unsigned width, unsigned height, unsigned pixelBits) {
    Bytes b(18);
    b.U8(2, 2).U16LE(12, width).U16LE(14, height).U8(16, pixelBits);
    return b;
}

// A file header and a 40-byte information header.
inline Bytes Bitmap(int32_t width, int32_t height, unsigned bitCount) {
    Bytes b(54);
    // The casts keep the two's complement bits, so a height of -1 is stored as four 0xFF bytes.
    b.Text(0, "BM").U32LE(14, 40).U32LE(18, static_cast<uint32_t>(width));
    b.U32LE(22, static_cast<uint32_t>(height)).U16LE(26, 1).U16LE(28, bitCount);
    return b;
}

inline Bytes Pcx(unsigned width, unsigned height, unsigned bits, unsigned planes) {
    Bytes b(128);
    // The window starts at (3, 5) instead of the origin, so the size has to be worked out as last
    // - first + 1: a width of 100 is stored as 3 and 102.
    b.U8(0, 10).U8(3, bits).U16LE(4, 3).U16LE(6, 5);
    b.U16LE(8, 3 + width - 1).U16LE(10, 5 + height - 1).U8(65, planes);
    return b;
}

struct TiffEntry {
    uint16_t tag;
    uint16_t type; // 3 SHORT, 4 LONG
    std::vector<uint32_t> values;
};

// One directory right after the header; a list of two or more values goes
// after the directory, pointed at by its entry.
inline Bytes Tiff(bool bigEndian, const std::vector<TiffEntry>& entries) {
    Bytes b;
    auto u16 = [&](size_t at, unsigned v) { bigEndian ? b.U16BE(at, v) : b.U16LE(at, v); };
    auto u32 = [&](size_t at, uint32_t v) { bigEndian ? b.U32BE(at, v) : b.U32LE(at, v); };
    b.Text(0, bigEndian ? "MM" : "II");
    u16(2, 42);
    u32(4, 8);
    u16(8, static_cast<unsigned>(entries.size()));
    // First free byte after the directory: 8 for the header, 2 for the entry count, 12 an entry
    // and 4 for the next directory's offset. Two entries give 38.
    size_t lists = 10 + entries.size() * 12 + 4;
    for (size_t i = 0; i < entries.size(); ++i) {
        const TiffEntry& e = entries[i];
        const size_t at = 10 + i * 12;
        const size_t size = e.type == 3 ? 2 : 4;
        u16(at, e.tag);
        u16(at + 2, e.type);
        u32(at + 4, static_cast<uint32_t>(e.values.size()));
        // A single value sits in the entry itself. A SHORT takes the first two of the four bytes
        // in either byte order, and the other two stay zero.
        if (e.values.size() == 1) {
            size == 2 ? u16(at + 8, e.values[0]) : u32(at + 8, e.values[0]);
            continue;
        }
        // Lists follow one another: each begins where the previous one ended.
        u32(at + 8, static_cast<uint32_t>(lists));
        for (uint32_t v : e.values) {
            size == 2 ? u16(lists, v) : u32(lists, v);
            lists += size;
        }
    }
    // When no entry has a list, this adds the four zero bytes of the next directory's offset,
    // which mean there is none.
    b.Grow(lists);
    return b;
}

} // namespace vantile::probe_fixtures
