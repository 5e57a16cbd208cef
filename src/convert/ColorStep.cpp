/*
 * Passes a picture's graphic through a GIF image and back, leaving in its place a bitmap reduced
 * with an octree palette and Burkes dithering.
 */
#include "convert/ColorStep.h"

#include "gif/GIFGraphic.h"
#include "gif/reduce/ReductionSettings.h"
#include "image/Bitmap.h"
#include "image/Picture.h"

namespace vantile {

void SetGifReductionSettings() {
    GIFImage::ReductionMethodSetting = GIFImage::ReductionMethod::ReduceOctree;
    GIFImage::DitherKindSetting = GIFImage::DitherKind::DitherBurkes;
    GIFImage::PaletteBitsSetting = 8;
}

void ReduceTo256Colors(TPicture& working) {
    // These settings are shared, so they are set before the GIF image exists.
    SetGifReductionSettings();
    GIFImage::TGIFImage gif;
    gif.CopyFrom(working.Graphic());
    auto reduced = std::make_unique<TBitmap>();
    gif.CopyTo(*reduced);
    working.SetGraphic(std::move(reduced));
}

} // namespace vantile
