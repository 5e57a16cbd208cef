// The colour reduction driver: a palette by method, a lookup to match it, a
// ditherer by kind, then every pixel mapped into a new 8-bit image.
#pragma once

#include "formats/gif/reduce/ReductionSettings.h"
#include "image/Bitmap.h"

#include <span>

namespace vantile::GIFImage {

// Returns a new image: a 24-bit copy for ReduceNone, otherwise an 8-bit image
// with a 256-entry palette (the chosen colours, then black). The source itself
// is converted to 24-bit for every other method. An unknown method or kind, or
// a given palette without entries, gives an empty image. paletteBits (0 to 8)
// sizes the octree palette; givenPalette is used by ReduceGivenPalette only.
TBitmap BuildIndexedImage(TBitmap& source, ReductionMethod method, DitherKind kind, int paletteBits,
                          std::span<const TRGB> givenPalette = {});

} // namespace vantile::GIFImage
