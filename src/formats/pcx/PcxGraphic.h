// ZSoft PCX images (and the screen-capture variant whose first byte is 205):
// a raster image that reads 1-bit, 4-plane 16-colour, 8-bit palette and
// 24-bit three-plane files, packed or unpacked.
#pragma once

#include "image/Bitmap.h"

namespace vantile {
class TStream;
} // namespace vantile

namespace vantile::GraphicReaders {

inline constexpr const char* kPcxNotPcx = "Ce n'est pas un fichier PCX ou SCR.";
inline constexpr const char* kPcxBadPixelFormat = "PCX : Mauvais format de pixel";
inline constexpr const char* kPcxBadBounds =
    "PCX : dimensions invalides (la coordonnée maximale est inférieure à la minimale)";
inline constexpr const char* kPcxShortLines =
    "PCX : le nombre d'octets par ligne est trop petit pour la largeur de l'image";

class TPCXGraphic : public TBitmap {
public:
    TPCXGraphic() = default;

    static const TGraphicClass& ClassInfo();
    const TGraphicClass& Class() const override { return ClassInfo(); }
    std::unique_ptr<TGraphic> Clone() const override;

    // Reads one PCX image from the stream's position to its end; on failure
    // the image is left empty.
    void LoadFromStream(TStream& stream) override;
    // PCX output is the writer's business: this writes nothing.
    void SaveToStream(TStream&) const override {}
};

} // namespace vantile::GraphicReaders
