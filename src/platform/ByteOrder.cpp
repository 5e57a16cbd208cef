/*
 * Assembles 16- and 32-bit integers byte by byte with shifts, so results depend neither on the
 * host's byte order nor on alignment. The readers and PutU16LE get their pointer from a Field
 * overload, which checks the bytes asked for before they are touched; PutU32LE goes through
 * PutU16LE twice. The Append functions grow a vector and need no check, and the buffer swaps cut
 * their count to fit instead of throwing.
 */
#include "platform/ByteOrder.h"

#include "platform/CheckedMath.h"
#include "platform/Errors.h"

#include <algorithm>
#include <utility>

namespace vantile {

namespace {

// The size bytes at `at`, or a read error when they are not all there.
const uint8_t* Field(std::span<const uint8_t> bytes, size_t at, size_t size) {
    // Comparing size with the bytes left after at cannot wrap, as at + size could for a huge at.
    // The first test keeps the subtraction from going below zero.
    if (at > bytes.size() || size > bytes.size() - at)
        throw EReadError(msg::ReadError);
    return bytes.data() + at;
}

uint8_t* Field(std::span<uint8_t> bytes, size_t at, size_t size) {
    if (at > bytes.size() || size > bytes.size() - at)
        ThrowRangeError();
    return bytes.data() + at;
}

} // namespace

uint16_t U16LE(std::span<const uint8_t> bytes, size_t at) {
    const uint8_t* p = Field(bytes, at, 2);
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint16_t U16BE(std::span<const uint8_t> bytes, size_t at) {
    const uint8_t* p = Field(bytes, at, 2);
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

uint32_t U32LE(std::span<const uint8_t> bytes, size_t at) {
    const uint8_t* p = Field(bytes, at, 4);
    // Each byte is widened to unsigned before its shift: promoted to int, a byte of 0x80 or more
    // shifted by 24 would reach the sign bit.
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

uint32_t U32BE(std::span<const uint8_t> bytes, size_t at) {
    const uint8_t* p = Field(bytes, at, 4);
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

void PutU16LE(std::span<uint8_t> bytes, size_t at, uint16_t value) {
    uint8_t* p = Field(bytes, at, 2);
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}

void PutU32LE(std::span<uint8_t> bytes, size_t at, uint32_t value) {
    // The low half goes first, so 0x11223344 is stored as 44 33 22 11.
    PutU16LE(bytes, at, static_cast<uint16_t>(value));
    PutU16LE(bytes, at + 2, static_cast<uint16_t>(value >> 16));
}

void AppendU16LE(std::vector<uint8_t>& bytes, uint16_t value) {
    bytes.push_back(static_cast<uint8_t>(value));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
}

void AppendU32LE(std::vector<uint8_t>& bytes, uint32_t value) {
    AppendU16LE(bytes, static_cast<uint16_t>(value));
    AppendU16LE(bytes, static_cast<uint16_t>(value >> 16));
}

void SwapWords(std::span<uint8_t> buffer, size_t count) {
    // Only whole words are swapped: 5 bytes allow at most 2 swaps and the last byte stays as it
    // is.
    count = std::min(count, buffer.size() / 2);
    for (size_t i = 0; i < count; ++i)
        std::swap(buffer[2 * i], buffer[2 * i + 1]);
}

void SwapLongs(std::span<uint8_t> buffer, size_t count) {
    count = std::min(count, buffer.size() / 4);
    for (size_t i = 0; i < count; ++i) {
        std::swap(buffer[4 * i], buffer[4 * i + 3]);
        std::swap(buffer[4 * i + 1], buffer[4 * i + 2]);
    }
}

uint32_t SwapLong(uint32_t value) {
    // For 0x11223344 the four terms are 0x11, 0x2200, 0x330000 and 0x44000000, which join to
    // 0x44332211.
    return (value >> 24) | ((value >> 8) & 0xFF00) | ((value << 8) & 0xFF0000) | (value << 24);
}

} // namespace vantile
