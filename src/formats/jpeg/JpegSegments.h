// Putting segments of our own (metadata, a colour profile) into a JPEG file
// that libjpeg encoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vantile {

class TStream;

// JPEG markers of the application segments the outputs may carry.
inline constexpr uint8_t kJpegApp1 = 0xE1;  // EXIF, XMP
inline constexpr uint8_t kJpegApp2 = 0xE2;  // ICC profile chunks
inline constexpr uint8_t kJpegApp13 = 0xED; // Photoshop resources (IPTC)

// The most a segment's payload can hold: its 16-bit length counts itself too.
inline constexpr size_t kJpegSegmentPayloadLimit = 65535 - 2;

struct TJpegSegment {
    uint8_t marker;
    std::span<const uint8_t> payload; // at most kJpegSegmentPayloadLimit bytes
};

// Writes the JPEG file encoded into out with the segments, in their order,
// right after its JFIF header (after the start-of-image marker when it has
// none). With no segments the file is written as it is.
void WriteJpegWithSegments(TStream& out, std::span<const uint8_t> encoded,
                           std::span<const TJpegSegment> segments);

} // namespace vantile
