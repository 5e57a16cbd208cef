/*
 * Reads header blocks from a stream and bounds every field access by the block's length. Read is
 * strict and builds on ReadUpTo, which accepts short data; each call seeks first, so their order
 * is free.
 */
#include "formats/shared/HeaderReader.h"

#include "platform/Stream.h"

#include <algorithm>
#include <cstring>

namespace vantile::LireEntete1 {

const uint8_t* THeaderBytes::Field(size_t at, size_t size) const {
    // Subtracting only after the first test avoids a sum that could wrap for a huge `at`.
    if (at > bytes_.size() || size > bytes_.size() - at)
        throw ProbeFailure{};
    return bytes_.data() + at;
}

bool THeaderBytes::Matches(size_t at, const char* text) const {
    const size_t length = std::strlen(text);
    return std::memcmp(Field(at, length), text, length) == 0;
}

THeaderReader::THeaderReader(TStream& stream) : stream_(stream), size_(stream.Size()) {}

THeaderBytes THeaderReader::Read(int64_t offset, size_t count) {
    // Tested before the allocation, so an oversized count reserves nothing: at offset 90 of 100,
    // count may be 10 at most.
    if (offset < 0 || offset > size_ || count > static_cast<uint64_t>(size_ - offset))
        throw ProbeFailure{};
    std::vector<uint8_t> bytes(count);
    if (ReadUpTo(offset, bytes) != count)
        throw ProbeFailure{};
    return THeaderBytes(std::move(bytes));
}

size_t THeaderReader::ReadUpTo(int64_t offset, std::span<uint8_t> buffer) {
    if (offset < 0 || offset >= size_)
        return 0;
    stream_.Seek(offset, SeekOrigin::Begin);
    const size_t wanted =
        static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(buffer.size()), size_ - offset));
    size_t done = 0;
    // One read may return fewer bytes than asked, so only 0 ends the loop early.
    while (done < wanted) {
        const size_t got = stream_.Read(buffer.data() + done, wanted - done);
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

TStream& THeaderReader::StreamFromStart() {
    stream_.Seek(0, SeekOrigin::Begin);
    return stream_;
}

} // namespace vantile::LireEntete1
