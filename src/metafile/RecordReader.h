// A bounded little-endian reader over the bytes of one record. Every read is
// checked against the record: a field past its end raises EBadRecord, which
// marks the record (and so the file) as damaged.
#pragma once

#include "platform/ByteOrder.h"

#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>

namespace vantile::metafile {

// A record whose fields, counts or offsets do not fit in the record itself.
class EBadRecord : public std::runtime_error {
public:
    EBadRecord() : std::runtime_error("damaged metafile record") {}
};

[[noreturn]] inline void BadRecord() {
    throw EBadRecord();
}

class TRecordReader {
public:
    explicit TRecordReader(std::span<const uint8_t> bytes, size_t position = 0)
        : bytes_(bytes), position_(position) {
        if (position_ > bytes_.size())
            BadRecord();
    }

    size_t Position() const { return position_; }
    size_t Size() const { return bytes_.size(); }
    size_t Remaining() const { return bytes_.size() - position_; }
    void Seek(size_t position) {
        if (position > bytes_.size())
            BadRecord();
        position_ = position;
    }
    void Skip(size_t count) {
        Need(count);
        position_ += count;
    }

    uint8_t U8() {
        Need(1);
        return bytes_[position_++];
    }
    uint16_t U16() { return Take<2, U16LE>(); }
    int16_t I16() { return static_cast<int16_t>(U16()); }
    uint32_t U32() { return Take<4, U32LE>(); }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    float F32() {
        const uint32_t bits = U32();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // count bytes from the position, which moves past them.
    std::span<const uint8_t> Bytes(size_t count) {
        Need(count);
        const auto out = bytes_.subspan(position_, count);
        position_ += count;
        return out;
    }
    // count bytes at offset from the record's start; the position does not move.
    std::span<const uint8_t> BytesAt(uint64_t offset, uint64_t count) const {
        if (offset > bytes_.size() || count > bytes_.size() - offset)
            BadRecord();
        return bytes_.subspan(static_cast<size_t>(offset), static_cast<size_t>(count));
    }
    // Checks that count items of itemSize bytes remain.
    void NeedItems(uint64_t count, uint64_t itemSize) const {
        if (itemSize != 0 && count > Remaining() / itemSize)
            BadRecord();
    }

private:
    // The next N bytes, decoded by Decode; the position moves past them.
    template <size_t N, auto Decode> decltype(Decode(std::span<const uint8_t>(), size_t{})) Take() {
        Need(N);
        const auto value = Decode(bytes_, position_);
        position_ += N;
        return value;
    }

    void Need(size_t count) const {
        if (count > Remaining())
            BadRecord();
    }

    std::span<const uint8_t> bytes_;
    size_t position_ = 0;
};

} // namespace vantile::metafile
