// TIFF images: a raster image that reads the first image of a TIFF file, in
// either byte order, from uncompressed, LZW or PackBits strips, with the
// horizontal predictor; bilevel, grey, palette, RGB, RGBA, CMYK, CIE L*a*b*
// and (unconverted) YCbCr data. It does not write.
#pragma once

#include "image/Bitmap.h"
#include "platform/Palettes.h"

#include <cstdint>
#include <span>
#include <vector>

namespace vantile::GraphicReaders {

inline constexpr const char* kTiffUnknownCompression = "TIFF : Code de compression inconu";
// Files that are valid TIFF but of a kind this reader does not read: separate
// planes, tiles, and sample layouts that do not fit any of its pixel formats.
inline constexpr const char* kTiffUnsupported = "TIFF : format d'image non géré";

class TTIFFGraphic : public TBitmap {
public:
    // A new TIFF image is laid out in 24 bits until it loads something.
    TTIFFGraphic();

    static const TGraphicClass& ClassInfo();
    const TGraphicClass& Class() const override { return ClassInfo(); }
    std::unique_ptr<TGraphic> Clone() const override;

    // Reads the first image of a TIFF file from the stream's position; every
    // offset in the file counts from there. On failure the image keeps its
    // previous state.
    void LoadFromStream(TStream& stream) override;
    // TIFF output is the writers' business: this writes nothing.
    void SaveToStream(TStream&) const override {}
};

// The palette of a one-channel image: 2 entries for 1 bit per pixel, 16 for 4,
// 256 for any other depth. White-is-zero (0) and black-is-zero (1) images get
// grey ramps; palette images (3) take entry i from the colour map words i,
// N + i and 2N + i (red, green, blue; high-order bytes). Any other
// interpretation gets the black-is-zero ramp.
std::vector<TRGB> BuildTiffPalette(int bitsPerPixel, int photometric,
                                   std::span<const uint16_t> colorMapWords);

} // namespace vantile::GraphicReaders
