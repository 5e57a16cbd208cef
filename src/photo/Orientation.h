// Turning a raster image upright from the orientation a photo was stored in
// (the EXIF and TIFF orientation values 1 to 8).
#pragma once

namespace vantile {

class TBitmap;

// Stored orientations: how the stored rows must be turned to be seen upright.
enum class TOrientation : int {
    Upright = 1,
    MirrorHorizontal = 2,
    Rotate180 = 3,
    MirrorVertical = 4,
    Transpose = 5,
    Rotate90Clockwise = 6,
    Transverse = 7,
    Rotate90CounterClockwise = 8,
};

// The orientation for a stored value; values outside 1..8 count as upright.
TOrientation OrientationFromValue(int value);

// True for the orientations whose upright picture swaps width and height (5 to 8).
bool SwapsSides(TOrientation orientation);

// The one orientation that does first, then second (both as ApplyOrientation
// does them): a photo's stored orientation followed by a turn the user asks for.
TOrientation Followed(TOrientation first, TOrientation second);

// Turns image upright in one pass over its pixels, keeping its pixel format,
// palette and layout. Upright leaves the image untouched.
void ApplyOrientation(TBitmap& image, TOrientation orientation);

} // namespace vantile
