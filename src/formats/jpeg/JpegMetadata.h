// The metadata segments of a JPEG file: EXIF, XMP, the Photoshop resources
// (IPTC among them) and the ICC profile, read up to the first scan.
#pragma once

#include "image/MetadataBlocks.h"

#include <cstdint>
#include <vector>

namespace vantile {

class TStream;

// The metadata segments of a JPEG stream, read from its position up to the
// first scan; the first segment of each kind is kept. A profile whose chunks
// do not number 1..N exactly once each is dropped. Empty when the stream is
// not a JPEG file; a segment cut short ends the search with what was found.
TPhotoMetadata ReadJpegMetadata(TStream& stream);

// The payload of the first APP1 segment that holds EXIF ("Exif\0\0" and the
// TIFF structure after it), searched from the stream's position among the
// segments before the first scan; empty when the stream is not a JPEG file or
// holds no such segment. A segment cut short ends the search.
std::vector<uint8_t> FindJpegExifBlock(TStream& stream);

// Whether the stream, at its position, starts a JPEG file; the position is kept.
bool StartsJpeg(TStream& stream);

} // namespace vantile
