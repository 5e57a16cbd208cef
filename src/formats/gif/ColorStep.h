// The 256-colour reduction applied before writing when the user asks for it.
#pragma once

#include "platform/Palettes.h"

namespace vantile {

class TPicture;

// Replaces the working picture's raster image by an 8-bit image with an
// optimised palette of at most 256 colours. An image with opacity shows its
// partly transparent pixels over the background and gives its fully
// transparent ones one palette entry of their own, the image's transparent entry.
void ReduceTo256Colors(TPicture& working, TRGB background = TRGB{255, 255, 255});

// The GIF output and the color step always use an optimised 256-colour
// palette with Burkes error diffusion; every GIF image created after this
// takes these values.
void SetGifReductionSettings();

} // namespace vantile
