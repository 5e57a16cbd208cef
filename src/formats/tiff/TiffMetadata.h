// What a TIFF file carries beside its pixels, read from its first directory:
// the colour profile and the orientation tag.
#pragma once

#include "image/MetadataBlocks.h"

#include <cstdint>
#include <vector>

namespace vantile {

class TStream;

// The colour profile of a TIFF stream read from its position (empty when it
// has none); the stream's errors when the file is damaged.
std::vector<uint8_t> ReadTiffProfile(TStream& stream);

// The profile and the orientation tag (when it holds one value) of a TIFF
// stream read from its position; the stream's errors when its directory is
// damaged. A profile that cannot be read is left out.
TPhotoMetadata ReadTiffMetadata(TStream& stream);

// Whether the stream, at its position, starts a TIFF file; the position is kept.
bool StartsTiff(TStream& stream);

} // namespace vantile
