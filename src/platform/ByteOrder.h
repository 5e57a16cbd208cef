// Fixed-size integers in a byte buffer, in either byte order. Every read and
// write is checked against the buffer: a value that does not fit throws
// EReadError (reads) or ERangeError (writes) rather than touching memory
// outside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vantile {

uint16_t U16LE(std::span<const uint8_t> bytes, size_t at);
uint16_t U16BE(std::span<const uint8_t> bytes, size_t at);
uint32_t U32LE(std::span<const uint8_t> bytes, size_t at);
uint32_t U32BE(std::span<const uint8_t> bytes, size_t at);
inline int16_t I16LE(std::span<const uint8_t> bytes, size_t at) {
    return static_cast<int16_t>(U16LE(bytes, at));
}
inline int16_t I16BE(std::span<const uint8_t> bytes, size_t at) {
    return static_cast<int16_t>(U16BE(bytes, at));
}
inline int32_t I32LE(std::span<const uint8_t> bytes, size_t at) {
    return static_cast<int32_t>(U32LE(bytes, at));
}

// Little-endian values written at an offset of a buffer.
void PutU16LE(std::span<uint8_t> bytes, size_t at, uint16_t value);
void PutU32LE(std::span<uint8_t> bytes, size_t at, uint32_t value);

// Little-endian values added at the end of a growing buffer.
void AppendU16LE(std::vector<uint8_t>& bytes, uint16_t value);
void AppendU32LE(std::vector<uint8_t>& bytes, uint32_t value);

// In-place byte swaps: the two bytes of each of count 16-bit words, the four
// bytes of each of count 32-bit values (never past the buffer's end), and one
// 32-bit value.
void SwapWords(std::span<uint8_t> buffer, size_t count);
void SwapLongs(std::span<uint8_t> buffer, size_t count);
uint32_t SwapLong(uint32_t value);

} // namespace vantile
