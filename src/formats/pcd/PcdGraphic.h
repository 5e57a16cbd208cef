// Kodak Photo-CD image packs: one of the uncompressed resolutions, converted
// from PhotoYCC to 24-bit RGB and turned as the pack's orientation says.
#pragma once

#include "image/Bitmap.h"

#include <cstdint>

namespace vantile::GraphicReaders {

inline constexpr const char* kPcdBadFormat = "PCD : Mauvais format d'image.";
inline constexpr const char* kPcdBadResolution = "PCD: Taille de l'image non supporté.";

class TPCDGraphic : public TBitmap {
public:
    TPCDGraphic() = default;

    static const TGraphicClass& ClassInfo();
    const TGraphicClass& Class() const override { return ClassInfo(); }
    std::unique_ptr<TGraphic> Clone() const override;

    // Which image of the pack is read: 0 (192 x 128), 1 (384 x 256) or 2
    // (768 x 512, the one the program always reads).
    uint8_t Resolution = 2;

    // Reads the image chosen by Resolution; offsets count from the stream's
    // position at the call.
    void LoadFromStream(TStream& stream) override;
    // Photo-CD is read only.
    void SaveToStream(TStream&) const override {}
};

// One PhotoYCC pixel as blue, green, red.
void PhotoYccToBgr(uint8_t luma, uint8_t c1, uint8_t c2, uint8_t* bgr);

} // namespace vantile::GraphicReaders
