// The "interpolation bilinéaire" resize: inverse-distance weighting of the
// neighbours of each sample point, on private 24-bit grids.
#pragma once

namespace vantile {

class TBitmap;

namespace RedimInterBilin1 {

// Replaces the image by a 24-bit image of width x height, without palette,
// interpolated from its own pixels (a 32-bit image with opacity keeps it,
// interpolated premultiplied). The output is the same whatever the number
// of threads used.
void ResizeBilinear(TBitmap& bitmap, int width, int height);
// The same, leaving source as it is and putting the result into target; rows
// are spread over the given number of threads (0: one per core).
void ResizeBilinear(const TBitmap& source, TBitmap& target, int width, int height,
                    unsigned threads = 0);

} // namespace RedimInterBilin1

using RedimInterBilin1::ResizeBilinear;

} // namespace vantile
