// The preview picture as the screen shows it.
#pragma once

#include "photo/Orientation.h"

#include <QImage>

namespace vantile {

class TBitmap;

// The longest side kept for the preview: enough for any fit on a large screen.
inline constexpr int kPreviewMaxSide = 2560;

// A copy of the raster image in screen colours, taking every n-th pixel of
// every n-th row when that keeps the longer side within maxSide: the preview
// never shows more pixels than a screen has, whatever the file holds.
QImage PreviewImageOf(const TBitmap& bitmap, int maxSide);
// The same, turned upright from the orientation the bitmap is stored in.
QImage PreviewImageOf(const TBitmap& bitmap, int maxSide, TOrientation orientation);

} // namespace vantile
