// Photoshop images: a raster image that reads the composite (flattened) image
// of a file in bitmap, greyscale, indexed, duotone, RGB, CMYK or Lab mode, raw
// or PackBits-packed. Layers, masks and image resources are skipped.
#pragma once

#include "image/Bitmap.h"

#include <array>
#include <cstdint>

namespace vantile {
class TStream;
} // namespace vantile

namespace vantile::GraphicReaders {

inline constexpr const char* kPsdInvalid = "Ce n'est pas un fichier PSD valide.";
// The format allows 300000 pixels a side at most.
inline constexpr const char* kPsdBadSize = "PSD : taille d'image invalide (%u x %u pixels)";
inline constexpr const char* kPsdBadDepth =
    "PSD : profondeur de %d bits non prise en charge dans ce mode de couleur";
inline constexpr const char* kPsdTooFewChannels =
    "PSD : %d canal(aux) seulement, le mode de couleur en demande %d";

class TPSDGraphic : public TBitmap {
public:
    TPSDGraphic() = default;

    static const TGraphicClass& ClassInfo();
    const TGraphicClass& Class() const override { return ClassInfo(); }
    std::unique_ptr<TGraphic> Clone() const override;

    // Reads the composite image from the stream's position; on failure the
    // image is left empty. Multichannel and other unsupported modes give an
    // image of the header's size with no pixels read.
    void LoadFromStream(TStream& stream) override;

    // The colour table of the last indexed file read: 256 red values, then
    // 256 green, then 256 blue.
    const std::array<uint8_t, 768>& ColorTable() const { return colorTable_; }

private:
    std::array<uint8_t, 768> colorTable_{};
};

} // namespace vantile::GraphicReaders
