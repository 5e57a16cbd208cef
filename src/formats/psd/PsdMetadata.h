// The colour profile of a Photoshop file, from its image resources.
#pragma once

#include <cstdint>
#include <vector>

namespace vantile {

class TStream;

// The colour profile of a Photoshop stream read from its position (empty when
// it has none or is not a Photoshop file); the stream's errors when the file
// is damaged.
std::vector<uint8_t> ReadPsdProfile(TStream& stream);

// Whether the stream, at its position, starts a Photoshop file ("8BPS"); the
// position is kept.
bool StartsPsd(TStream& stream);

} // namespace vantile
