// The "interpolation bilinéaire" resize: inverse-distance weighting of the
// neighbours of each sample point, on private 24-bit grids.
#pragma once

#include <cstdint>
#include <memory>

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

// The same resize of an opaque 24-bit picture whose rows come one after the
// other, top row first, as a decoder gives them: only two source rows are
// held at a time, and the result has the bytes ResizeBilinear gives.
class TStreamedResize {
public:
    TStreamedResize(int sourceWidth, int sourceHeight, int width, int height);
    ~TStreamedResize();
    // Where source row y goes: sourceWidth pixels of blue, green, red.
    uint8_t* Row(int y) noexcept;
    // Row y holds its pixels: the output rows that need no later row are made.
    void RowFilled(int y) noexcept;
    // The resized picture, once every source row came.
    TBitmap TakeResult();

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace RedimInterBilin1

using RedimInterBilin1::ResizeBilinear;
using RedimInterBilin1::TStreamedResize;

} // namespace vantile
