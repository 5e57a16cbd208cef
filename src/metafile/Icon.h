// The icon kind of the format registry: a Windows .ico file, of which the
// largest image is kept (BMP or PNG entries).
#pragma once

#include "image/Graphic.h"
#include "metafile/MetafileTypes.h"

namespace vantile::metafile {

inline constexpr const char* kInvalidIcon = "Icône incorrecte";

class TIcon : public TGraphic {
public:
    static const TGraphicClass& ClassInfo();
    const TGraphicClass& Class() const override { return ClassInfo(); }
    int Width() const override { return image_.width; }
    int Height() const override { return image_.height; }

    void LoadFromStream(TStream& stream) override;
    // Scales the image into rect over what the canvas holds, by its transparency.
    void Draw(TCanvas& canvas, const TRect& rect) const override;
    std::unique_ptr<TGraphic> Clone() const override { return std::make_unique<TIcon>(*this); }

    // The kept image, 0xAARRGGBB, top row first.
    const TRgbaImage& Image() const { return image_; }

private:
    TRgbaImage image_;
};

} // namespace vantile::metafile
