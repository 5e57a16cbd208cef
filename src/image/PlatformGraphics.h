// The platform's metafile and icon kinds as the engine knows them before their
// own module is linked in: they hold a size and refuse to load.
#pragma once

#include "image/Graphic.h"

namespace vantile {

class TMetafile : public TGraphic {
public:
    static const TGraphicClass& ClassInfo();
    const TGraphicClass& Class() const override { return ClassInfo(); }
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    void SetSize(int width, int height) {
        width_ = width;
        height_ = height;
    }
    void LoadFromStream(TStream& stream) override;
    void Draw(TCanvas&, const TRect&) const override {}
    std::unique_ptr<TGraphic> Clone() const override { return std::make_unique<TMetafile>(*this); }

private:
    int width_ = 0, height_ = 0;
};

class TIcon : public TGraphic {
public:
    static const TGraphicClass& ClassInfo();
    const TGraphicClass& Class() const override { return ClassInfo(); }
    int Width() const override { return 0; }
    int Height() const override { return 0; }
    void LoadFromStream(TStream& stream) override;
    void Draw(TCanvas&, const TRect&) const override {}
    std::unique_ptr<TGraphic> Clone() const override { return std::make_unique<TIcon>(*this); }
};

} // namespace vantile
