// Bounded reads for the header probes. A probe reads whole blocks at given
// offsets of the file and picks fields out of them; anything that would reach
// past the end of the file or of a block ends the probe without a size.
#pragma once

#include "platform/ByteOrder.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vantile {
class TStream;
}

namespace vantile::LireEntete1 {

// Thrown by a short read and caught by the dispatcher: the file is not
// described, and nothing is shown to the user.
struct ProbeFailure {};

// A block of header bytes with its fields read one by one, in either byte order.
class THeaderBytes {
public:
    explicit THeaderBytes(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

    size_t Size() const { return bytes_.size(); }
    const uint8_t* Data() const { return bytes_.data(); }
    uint8_t U8(size_t at) const { return Field(at, 1)[0]; }
    // The field is checked here first, so a short block ends the probe rather
    // than raising the byte-order helpers' read error.
    uint16_t U16LE(size_t at) const { return Checked<vantile::U16LE>(at, 2); }
    uint16_t U16BE(size_t at) const { return Checked<vantile::U16BE>(at, 2); }
    uint32_t U32LE(size_t at) const { return Checked<vantile::U32LE>(at, 4); }
    uint32_t U32BE(size_t at) const { return Checked<vantile::U32BE>(at, 4); }
    int16_t I16LE(size_t at) const { return static_cast<int16_t>(U16LE(at)); }
    int16_t I16BE(size_t at) const { return static_cast<int16_t>(U16BE(at)); }
    int32_t I32LE(size_t at) const { return static_cast<int32_t>(U32LE(at)); }
    // True when the bytes at `at` spell `text` (without its terminating zero).
    bool Matches(size_t at, const char* text) const;

private:
    const uint8_t* Field(size_t at, size_t size) const;
    template <auto Read>
    decltype(Read(std::span<const uint8_t>(), size_t{})) Checked(size_t at, size_t size) const {
        Field(at, size);
        return Read(bytes_, at);
    }

    std::vector<uint8_t> bytes_;
};

class THeaderReader {
public:
    explicit THeaderReader(TStream& stream);

    int64_t Size() const { return size_; }
    // Exactly count bytes from offset, or ProbeFailure.
    THeaderBytes Read(int64_t offset, size_t count);
    // Up to buffer.size() bytes from offset; how many were read (0 past the end).
    size_t ReadUpTo(int64_t offset, std::span<uint8_t> buffer);
    // The stream, at the start of the file, for a reader that takes it whole.
    TStream& StreamFromStart();

private:
    TStream& stream_;
    int64_t size_;
};

} // namespace vantile::LireEntete1
