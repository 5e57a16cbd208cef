// Old-style Autodesk Animator cel and picture files: an uncompressed 8-bit
// image with a 256-colour palette of 6-bit components.
#pragma once

#include "image/Bitmap.h"

namespace vantile::GraphicReaders {

inline constexpr const char* kAutodeskNotOldStyle =
    "Impossible de charger l'image. Seulement les anciens styles Autodesk sont supportés.";

class TAutodeskGraphic : public TBitmap {
public:
    TAutodeskGraphic() = default;

    static const TGraphicClass& ClassInfo();
    const TGraphicClass& Class() const override { return ClassInfo(); }
    std::unique_ptr<TGraphic> Clone() const override;

    // Reads one image from the stream's position. A file that ends early is no
    // error: palette entries not read stay black and rows not read stay white.
    void LoadFromStream(TStream& stream) override;
};

} // namespace vantile::GraphicReaders
