// The drawing surface of a raster image: fill, draw at a point, stretch-draw.
#pragma once

#include "image/Graphic.h"
#include "platform/Palettes.h"

namespace vantile {

class TBitmap;

class TCanvas {
public:
    explicit TCanvas(TBitmap& target) : target_(target) {}

    TBitmap& Target() { return target_; }
    // The fill colour of FillRect and of the new area of a resized image.
    TRGB brushColor{255, 255, 255};

    void FillRect(const TRect& rect);
    // Draws the graphic at its natural size with its top-left corner at (x, y).
    void Draw(int x, int y, const TGraphic& graphic);
    // Draws the graphic scaled to fill rect exactly.
    void StretchDraw(const TRect& rect, const TGraphic& graphic);

    // Used by TBitmap::Draw: copies source scaled into rect of the target.
    // Onto more than 8 bits per pixel every destination pixel takes the colour of
    // the one source pixel it falls on; onto an indexed target holding fewer bits
    // than the source the covered source pixels are averaged; a 1-bit source
    // merges the pixels it shrinks away by AND. Between two images with opacity
    // the pixels are copied with their opacity; onto any other target an image
    // with opacity is composited over white.
    void StretchBitmap(const TRect& rect, const TBitmap& source);

private:
    TBitmap& target_;
};

} // namespace vantile
