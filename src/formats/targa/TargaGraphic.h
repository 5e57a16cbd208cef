// Truevision Targa images: a raster image that reads colour-mapped, true-colour
// and grey files, raw or with run-length packets, and writes 8-, 15/16-, 24-
// and 32-bit images back as Targa.
#pragma once

#include "image/Bitmap.h"

#include <cstdint>
#include <vector>

namespace vantile {
class Prompts;
class TStream;
} // namespace vantile

namespace vantile::GraphicReaders {

inline constexpr const char* kTargaInvalid = "Targa : image invalide";
inline constexpr const char* kTargaCannotWrite =
    "Targa : Impossible d'écrire les données de l'image";
// The header holds the width and the height in 16 bits.
inline constexpr const char* kTargaTooLarge =
    "Targa : image trop grande (%d x %d pixels) : 65535 pixels au plus de côté";
inline constexpr const char* kTargaConvertQuestion =
    "Targa image: 1 or 4 bit color depth not allowed. Convert to 256 colors?";

class TTargaGraphic : public TBitmap {
public:
    TTargaGraphic() = default;

    static const TGraphicClass& ClassInfo();
    const TGraphicClass& Class() const override { return ClassInfo(); }
    std::unique_ptr<TGraphic> Clone() const override;

    // The image ID bytes of the file read (empty when it had none); written back.
    const std::vector<uint8_t>& ImageId() const { return imageId_; }
    void SetImageId(std::vector<uint8_t> id) { imageId_ = std::move(id); }

    // A copy of another raster image has no image ID unless it is a Targa image.
    void Assign(const TGraphic* source) override;

    // Reads one Targa image from the stream's position; on failure the image
    // keeps its previous state.
    void LoadFromStream(TStream& stream) override;
    // Writes with run-length packets. Nobody is there to answer the 1- and
    // 4-bit question, so such an image writes nothing.
    void SaveToStream(TStream& stream) const override;

    // Writes the image at the stream's position, rows raw (compressed false) or
    // as run-length packets. A 1- or 4-bit image asks whether to write it with
    // 256 colours; any answer but OK writes nothing.
    void SaveTarga(TStream& stream, bool compressed, Prompts& prompts) const;

private:
    std::vector<uint8_t> imageId_;
};

} // namespace vantile::GraphicReaders
