// HEIF images (HEIC photos, AVIF) through libheif: a raster image of the
// file's primary picture, turned and mirrored as the file says.
#pragma once

#include "image/Bitmap.h"

#include <cstdint>
#include <vector>

namespace vantile {

class TStream;

inline constexpr const char* kHeifInvalid = "Ce n'est pas un fichier HEIF ou AVIF valide (%s)";

class THEIFGraphic : public TBitmap {
public:
    THEIFGraphic() = default;

    static const TGraphicClass& ClassInfo();
    const TGraphicClass& Class() const override { return ClassInfo(); }
    std::unique_ptr<TGraphic> Clone() const override;

    // Reads the primary picture of a HEIF or AVIF file from the stream's
    // position to its end: 24-bit, or 32-bit with opacity when it has an alpha
    // plane; samples of more than 8 bits are rounded to 8. The rotation and
    // mirroring boxes are applied here, so the picture comes out upright and
    // the EXIF orientation the file may also carry must not be applied again.
    void LoadFromStream(TStream& stream) override;
};

// The colour profile of the HEIF file at the stream's position (empty when it
// has none or cannot be read).
std::vector<uint8_t> ReadHeifProfile(TStream& stream);

// The upright size of the file's primary picture and whether it has an alpha
// plane, from its boxes alone (nothing is decoded); the library's error, as
// EInvalidGraphic, when the file cannot be read.
struct THeifOutline {
    int width = 0;
    int height = 0;
    bool alpha = false;
};
THeifOutline ReadHeifOutline(TStream& stream);

// Whether the stream, at its position, starts a HEIF or AVIF file (an ISO
// file-type box naming one of their brands); the position is kept.
bool StartsHeif(TStream& stream);

} // namespace vantile
