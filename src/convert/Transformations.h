// The steps that follow the size step: cutting to the box (crop), extending
// to it (pad), and stamping the watermark.
#pragma once

#include "convert/Settings.h"

#include <memory>

namespace vantile {

class TBitmap;

// Where a part of spare pixels goes along one side for a gravity: the offset
// from the start of the larger extent (0 for the west or north, all the spare
// for the east or south, half of it rounded down in the middle).
int GravityOffsetX(Gravity gravity, int spare);
int GravityOffsetY(Gravity gravity, int spare);

// Keeps the width x height part of image on the gravity side; image is
// 24-bit, or 32-bit when it has opacity, afterwards.
void CropTo(TBitmap& image, int width, int height, Gravity gravity);

// Puts image inside a width x height picture at the gravity side, the rest
// filled with fill (transparent: fully transparent pixels, the picture then
// 32-bit with opacity).
void PadTo(TBitmap& image, int width, int height, Gravity gravity, const TColourChoice& fill);

// The watermark picture of path, read once for the whole process and kept
// (in its own size, upright, with its opacity); its loading errors, as
// "Filigrane « path » : cause", are raised from here.
std::shared_ptr<const TBitmap> WatermarkPicture(const std::string& path);

// Draws the settings' watermark over image: sized (WatermarkScale percent of
// image's width, or its own size shrunk to fit), placed (WatermarkPosition)
// and blended at WatermarkOpacity percent of its own opacity. Nothing happens
// without a watermark or at an opacity of 0.
void StampWatermark(TBitmap& image, const ConversionSettings& settings);

} // namespace vantile
