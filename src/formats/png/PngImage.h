// PNG images through libspng: a raster image that reads every colour type and
// bit depth (interlaced or not, with its transparency chunk), and the writer.
#pragma once

#include "image/Bitmap.h"

#include <cstdint>
#include <span>
#include <vector>

namespace vantile {

class TStream;

inline constexpr const char* kPngInvalid = "Ce n'est pas un fichier PNG valide (%s)";
inline constexpr int kPngDefaultLevel = 6;

class TPNGGraphic : public TBitmap {
public:
    TPNGGraphic() = default;

    static const TGraphicClass& ClassInfo();
    const TGraphicClass& Class() const override { return ClassInfo(); }
    std::unique_ptr<TGraphic> Clone() const override;

    // Reads a PNG file from the stream's position to its end: a 24-bit image,
    // or a 32-bit image with opacity when the file has an alpha channel or a
    // transparency chunk. 16-bit samples are rounded to 8 bits; the gamma and
    // chromaticity chunks are not applied. A damaged file (bad checksum, cut
    // short, sizes beyond what it holds) is refused; the image keeps its state.
    void LoadFromStream(TStream& stream) override;
};

// Writes image as PNG at a deflate level of 0 to 9: an indexed image as a
// palette file (its transparent entry marked transparent), an image with
// opacity as RGBA, any other as RGB. A dpi above 0 is stated in a physical
// size chunk, in pixels per metre; with 0 the file has none.
void WritePng(const TBitmap& image, TStream& out, int level = kPngDefaultLevel, int dpi = 0);

// The colour profile of the PNG file at the stream's position (empty when it
// has none); the stream's and the library's errors when the file is damaged.
std::vector<uint8_t> ReadPngProfile(TStream& stream);

// Whether the first bytes of a file (at least the signature and the header
// chunk) hold a sound PNG header: signature, checksum, sizes and a colour type
// that goes with its bit depth.
bool PngHeaderIsSound(std::span<const uint8_t> start);

// Whether the stream, at its position, starts a PNG file; the position is kept.
bool StartsPng(TStream& stream);

} // namespace vantile
