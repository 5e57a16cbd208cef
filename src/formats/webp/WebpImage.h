// WebP images through libwebp: a raster image that reads still and animated
// files (an animation gives its first frame), and the writer, lossy at a
// quality or lossless.
#pragma once

#include "image/Bitmap.h"

#include <cstdint>
#include <vector>

namespace vantile {

class TStream;

inline constexpr const char* kWebpInvalid = "Ce n'est pas un fichier WebP valide";
inline constexpr int kWebpDefaultQuality = 90;

class TWebPGraphic : public TBitmap {
public:
    TWebPGraphic() = default;

    static const TGraphicClass& ClassInfo();
    const TGraphicClass& Class() const override { return ClassInfo(); }
    std::unique_ptr<TGraphic> Clone() const override;

    // Reads a WebP file from the stream's position to its end: a 24-bit image,
    // or a 32-bit image with opacity when the file has an alpha channel. The
    // image keeps its state when the file is refused.
    void LoadFromStream(TStream& stream) override;
};

struct TWebpOptions {
    int quality = kWebpDefaultQuality; // 1 to 100, lossy only
    bool lossless = false;
};

// Writes image as a still WebP file, with its opacity when it has some (an
// indexed image's transparent entry included). Lossless files keep every
// pixel, the colours under transparent ones too.
void WriteWebp(const TBitmap& image, TStream& out, const TWebpOptions& options);

// The colour profile of the WebP file at the stream's position (empty when it
// has none or cannot be read).
std::vector<uint8_t> ReadWebpProfile(TStream& stream);

// Whether the stream, at its position, starts a WebP file; the position is kept.
bool StartsWebp(TStream& stream);

} // namespace vantile
