// Wavefront RLA images: three colour channels and an optional matte, each
// channel of each row packed on its own, rows reached through an offset table.
#pragma once

#include "image/Bitmap.h"

namespace vantile::GraphicReaders {

inline constexpr const char* kRlaNotRgb = "RLA: L'image doit être un RGB(A).";

class TRLAGraphic : public TBitmap {
public:
    TRLAGraphic() = default;

    static const TGraphicClass& ClassInfo();
    const TGraphicClass& Class() const override { return ClassInfo(); }
    std::unique_ptr<TGraphic> Clone() const override;

    // Reads one image from the stream's position: 24-bit, or 32-bit with the
    // matte as the fourth byte when the file has a matte channel.
    void LoadFromStream(TStream& stream) override;
};

} // namespace vantile::GraphicReaders
