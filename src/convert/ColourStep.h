// The 256-colour reduction applied before writing when the user asks for it.
#pragma once

namespace vantile {

class TPicture;

// Replaces the working picture's raster image by an 8-bit image with an
// optimised palette of at most 256 colours.
void ReduceTo256Colours(TPicture& working);

} // namespace vantile
