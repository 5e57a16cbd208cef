#include "formats/psd/PsdMetadata.h"

#include "platform/ByteOrder.h"
#include "platform/Stream.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace vantile {

namespace {

constexpr uint16_t kPsdIccProfileResource = 1039;

} // namespace

// The image resources follow the header and the colour data: each is "8BIM",
// an id, a name padded to an even length, a 32-bit size and data padded to an
// even length.
std::vector<uint8_t> ReadPsdProfile(TStream& stream) {
    std::array<uint8_t, 26> header;
    if (stream.Read(header.data(), header.size()) != header.size() ||
        std::memcmp(header.data(), "8BPS", 4) != 0)
        return {};
    stream.Skip(stream.ReadU32BE()); // colour data
    const int64_t sectionSize = stream.ReadU32BE();
    const int64_t end = stream.Position() + std::min(sectionSize, stream.Remaining());
    while (stream.Position() + 12 <= end) {
        std::array<uint8_t, 7> head; // signature, id, name length
        stream.ReadBuffer(head.data(), head.size());
        if (std::memcmp(head.data(), "8BIM", 4) != 0)
            break;
        stream.Skip(head[6] + (head[6] % 2 == 0 ? 1 : 0));
        const int64_t size = stream.ReadU32BE();
        if (size > end - stream.Position())
            break;
        if (U16BE(head, 4) == kPsdIccProfileResource) {
            std::vector<uint8_t> profile(static_cast<size_t>(size));
            stream.ReadBuffer(profile.data(), profile.size());
            return profile;
        }
        stream.Skip(size + size % 2);
    }
    return {};
}

bool StartsPsd(TStream& stream) {
    uint8_t signature[4];
    const int64_t start = stream.Position();
    const bool psd = stream.Read(signature, 4) == 4 && std::memcmp(signature, "8BPS", 4) == 0;
    stream.SetPosition(start);
    return psd;
}

} // namespace vantile
