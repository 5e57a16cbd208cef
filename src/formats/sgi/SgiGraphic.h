// SGI images: a raster image that reads black-and-white, RGB and RGBA files,
// uncompressed or with run-length rows, of 8 or 16 bits per sample (16-bit
// samples keep their high-order byte).
#pragma once

#include "image/Bitmap.h"

namespace vantile {
class TStream;
} // namespace vantile

namespace vantile::GraphicReaders {

inline constexpr const char* kSgiInvalid = "Ce n'est pas un fichier SGI, BW ou RGB(A) valide";

class TSGIGraphic : public TBitmap {
public:
    TSGIGraphic() = default;

    static const TGraphicClass& ClassInfo();
    const TGraphicClass& Class() const override { return ClassInfo(); }
    std::unique_ptr<TGraphic> Clone() const override;

    // Reads one SGI image from the stream's position; on failure the image is
    // left empty. Data cut short are accepted: what they do not reach stays black.
    void LoadFromStream(TStream& stream) override;
};

} // namespace vantile::GraphicReaders
