/*
 * Collects the metadata segments of a JPEG stream in one forward pass that stops at the first
 * scan, the end of the image or the first malformed segment. ReadJpegMetadata walks the markers,
 * copies the first EXIF, XMP and Photoshop payloads whole, identifier included, and hands the ICC
 * chunks to ProfileChunks, which joins them once the walk is over. That pass leaves the stream
 * moved on, while StartsJpeg puts the position back.
 */
#include "formats/jpeg/JpegMetadata.h"

#include "platform/Stream.h"

#include <cstring>
#include <span>

namespace vantile {

namespace {

constexpr uint8_t kApp1 = 0xE1;
constexpr uint8_t kApp2 = 0xE2;
constexpr uint8_t kApp13 = 0xED;
constexpr uint8_t kStartOfScan = 0xDA;
constexpr uint8_t kEndOfImage = 0xD9;

bool ReadExactly(TStream& stream, void* buffer, size_t count) {
    return stream.Read(buffer, count) == count;
}

// N is the whole array, its last byte included, so sizeof(id) is also the offset of the data after
// the identifier.
template <size_t N> bool Opens(std::span<const uint8_t> payload, const char (&id)[N]) {
    return payload.size() >= N && std::memcmp(payload.data(), id, N) == 0;
}

// The profile's chunks as the segments gave them: each says its place and the count.
class ProfileChunks {
public:
    void Add(std::span<const uint8_t> payload) {
        constexpr size_t kHead = sizeof(kJpegIccId) + 2;
        if (payload.size() < kHead) {
            damaged_ = true;
            return;
        }
        const int place = payload[sizeof(kJpegIccId)];
        const int count = payload[sizeof(kJpegIccId) + 1];
        // Places count from 1 and later chunks must repeat the first one's count: place 3 of 2 is
        // refused. One refusal drops the whole profile.
        if (count == 0 || place == 0 || place > count || (count_ != 0 && count != count_)) {
            damaged_ = true;
            return;
        }
        if (count_ == 0)
            chunks_.resize(static_cast<size_t>(count));
        count_ = count;
        std::vector<uint8_t>& chunk = chunks_[static_cast<size_t>(place - 1)];
        // An empty slot means not yet received, so a second chunk for the same place is caught
        // here, and a chunk without data has to count as damage.
        if (!chunk.empty()) {
            damaged_ = true;
            return;
        }
        chunk.assign(payload.begin() + kHead, payload.end());
        if (chunk.empty())
            damaged_ = true;
    }

    std::vector<uint8_t> Profile() const {
        std::vector<uint8_t> profile;
        if (damaged_)
            return profile;
        for (const std::vector<uint8_t>& chunk : chunks_) {
            // Places 1 and 3 of 3 leave the second slot empty: no profile at all rather than one
            // with a gap.
            if (chunk.empty())
                return {};
            profile.insert(profile.end(), chunk.begin(), chunk.end());
        }
        return profile;
    }

private:
    int count_ = 0;
    bool damaged_ = false;
    std::vector<std::vector<uint8_t>> chunks_;
};

} // namespace

TPhotoMetadata ReadJpegMetadata(TStream& stream) {
    TPhotoMetadata found;
    ProfileChunks profile;
    uint8_t soi[2];
    if (!ReadExactly(stream, soi, 2) || soi[0] != 0xFF || soi[1] != 0xD8)
        return found;
    std::vector<uint8_t> payload;
    for (;;) {
        // A failed read leaves only the inner loop; the marker is then still 0xFF, which the test
        // below takes as the end.
        uint8_t marker = 0xFF;
        // Fill bytes (any number of 0xFF) may precede a marker code.
        while (marker == 0xFF)
            if (!ReadExactly(stream, &marker, 1))
                break;
        if (marker == 0xFF || marker == kStartOfScan || marker == kEndOfImage)
            break;
        // Markers without a length: TEM and the restart markers.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        uint8_t length[2];
        if (!ReadExactly(stream, length, 2))
            break;
        const size_t size = static_cast<size_t>(length[0] << 8 | length[1]);
        // The length counts its own two bytes: 00 10 is 16, so 14 bytes follow. Below 2 the
        // subtraction would wrap round.
        if (size < 2 || static_cast<int64_t>(size - 2) > stream.Remaining())
            break;
        if (marker == kApp1 || marker == kApp2 || marker == kApp13) {
            payload.resize(size - 2);
            if (!ReadExactly(stream, payload.data(), payload.size()))
                break;
            if (marker == kApp1 && found.Exif.empty() && Opens(payload, kJpegExifId))
                found.Exif = payload;
            else if (marker == kApp1 && found.Xmp.empty() && Opens(payload, kJpegXmpId))
                found.Xmp = payload;
            else if (marker == kApp13 && found.Iptc.empty() && Opens(payload, kJpegIptcId))
                found.Iptc = payload;
            else if (marker == kApp2 && Opens(payload, kJpegIccId))
                profile.Add(payload);
        } else {
            stream.Skip(static_cast<int64_t>(size - 2));
        }
        // The byte after a segment must start the next marker.
        uint8_t next = 0;
        if (!ReadExactly(stream, &next, 1) || next != 0xFF)
            break;
    }
    found.IccProfile = profile.Profile();
    return found;
}

std::vector<uint8_t> FindJpegExifBlock(TStream& stream) {
    return ReadJpegMetadata(stream).Exif;
}

bool StartsJpeg(TStream& stream) {
    uint8_t soi[2];
    const int64_t start = stream.Position();
    const bool jpeg = ReadExactly(stream, soi, 2) && soi[0] == 0xFF && soi[1] == 0xD8;
    stream.SetPosition(start);
    return jpeg;
}

} // namespace vantile
