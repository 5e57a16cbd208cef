// Dr. Halo CUT images: run-length rows of palette indices, with the colours in
// a companion palette file of the same name and the extension ".pal".
#pragma once

#include "image/Bitmap.h"

#include <filesystem>
#include <vector>

namespace vantile::GraphicReaders {

class TCUTGraphic : public TBitmap {
public:
    TCUTGraphic() = default;

    static const TGraphicClass& ClassInfo();
    const TGraphicClass& Class() const override { return ClassInfo(); }
    std::unique_ptr<TGraphic> Clone() const override;

    // The palette file of the image being loaded; empty until an image is
    // loaded by name, so that data loaded from a stream alone are grey.
    std::filesystem::path PaletteFileName;

    // Notes the palette file beside the image named name, then loads the stream.
    void LoadFromNamedStream(TStream& stream, const std::filesystem::path& name) override;
    // Reads the CUT data from the stream's position to its end, with the
    // colours of PaletteFileName when that file exists and grey levels otherwise.
    void LoadFromStream(TStream& stream) override;
};

// The palette file's colours: highest index + 1 entries (256 at most) of three
// 16-bit components each, read in 512-byte blocks that no entry straddles.
std::vector<TRGB> ReadHaloPalette(TStream& palette);

} // namespace vantile::GraphicReaders
