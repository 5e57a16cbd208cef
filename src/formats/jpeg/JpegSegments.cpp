#include "formats/jpeg/JpegSegments.h"

#include "platform/Errors.h"
#include "platform/Stream.h"

namespace vantile {

namespace {

// Where the segments go: after SOI and the APP0 (JFIF) segment that follows it.
size_t InsertionPoint(std::span<const uint8_t> encoded) {
    // Splices extra segments into an encoded JPEG by offset: the bytes before it, the new
    // segments, then the rest unchanged. Without SOI there is no such place, hence the error.
    if (encoded.size() < 2 || encoded[0] != 0xFF || encoded[1] != 0xD8)
        throw EInvalidGraphicOperation("Données JPEG incorrectes");
    if (encoded.size() >= 6 && encoded[2] == 0xFF && encoded[3] == 0xE0) {
        // The APP0 length counts itself but not the marker: 00 10 puts the end at 4 + 16 = 20. An
        // end past the data is ignored and the segments go right after SOI.
        const size_t end = 4 + (size_t{encoded[4]} << 8 | encoded[5]);
        if (end <= encoded.size())
            return end;
    }
    return 2;
}

} // namespace

void WriteJpegWithSegments(TStream& out, std::span<const uint8_t> encoded,
                           std::span<const TJpegSegment> segments) {
    if (segments.empty()) {
        out.WriteBuffer(encoded.data(), encoded.size());
        return;
    }
    const size_t at = InsertionPoint(encoded);
    out.WriteBuffer(encoded.data(), at);
    for (const TJpegSegment& segment : segments) {
        if (segment.payload.size() > kJpegSegmentPayloadLimit)
            throw EInvalidGraphicOperation("Segment JPEG trop long");
        // A 300-byte payload is stated as 302, bytes 01 2E, high byte first.
        const size_t length = segment.payload.size() + 2;
        const uint8_t head[4] = {0xFF, segment.marker, static_cast<uint8_t>(length >> 8),
                                 static_cast<uint8_t>(length & 0xFF)};
        out.WriteBuffer(head, sizeof(head));
        out.WriteBuffer(segment.payload.data(), segment.payload.size());
    }
    out.WriteBuffer(encoded.data() + at, encoded.size() - at);
}

} // namespace vantile
