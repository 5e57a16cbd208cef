// JPEG XL images through libjxl: a raster image of the file's first frame,
// turned as the file says.
#pragma once

#include "image/Bitmap.h"

#include <cstdint>
#include <span>
#include <vector>

namespace vantile {

class TStream;

inline constexpr const char* kJxlInvalid = "Ce n'est pas un fichier JPEG XL valide (%s)";

class TJXLGraphic : public TBitmap {
public:
    TJXLGraphic() = default;

    static const TGraphicClass& ClassInfo();
    const TGraphicClass& Class() const override { return ClassInfo(); }
    std::unique_ptr<TGraphic> Clone() const override;

    // Reads the first frame of a JPEG XL file (the still picture, or an
    // animation's first frame as shown) from the stream's position to its
    // end: 24-bit, or 32-bit with opacity when the file has an alpha channel;
    // deeper samples are rounded to 8 bits. The orientation is applied here.
    // Pixels stored in the file's own colours come out in them (the profile is
    // then ReadJxlProfile's); those stored in the codec's own space come out
    // in sRGB.
    void LoadFromStream(TStream& stream) override;
};

// The profile of the colours LoadFromStream gives for the file at the
// stream's position: empty for sRGB, for pixels the decoder turns into sRGB,
// and when the file cannot be read.
std::vector<uint8_t> ReadJxlProfile(TStream& stream);

// The upright size and whether the file has an alpha channel, from its header
// alone; the library's error, as EInvalidGraphic, when it cannot be read.
struct TJxlOutline {
    int width = 0;
    int height = 0;
    bool alpha = false;
};
TJxlOutline ReadJxlOutline(TStream& stream);

// Whether the bytes start a JPEG XL file: a bare codestream or the container's
// signature box.
bool IsJxlSignature(std::span<const uint8_t> head);
// The same at the stream's position, which is kept.
bool StartsJxl(TStream& stream);

} // namespace vantile
