// The metafile kind of the format registry: a WMF or EMF file held in memory,
// sized by its header, drawn by playing its records onto the canvas.
#pragma once

#include "image/Graphic.h"
#include "metafile/MetafilePlayer.h"

namespace vantile::metafile {

class TMetafile : public TGraphic {
public:
    static const TGraphicClass& ClassInfo();
    const TGraphicClass& Class() const override { return ClassInfo(); }

    // The natural size: the header's bounds in pixels at 96 dots per inch.
    int Width() const override { return data_.Info().width; }
    int Height() const override { return data_.Info().height; }

    // Reads the rest of the stream; "Métafichier incorrect" for anything that
    // is not a whole, readable metafile.
    void LoadFromStream(TStream& stream) override;
    // Plays the records scaled into rect; what they leave unpainted keeps the
    // canvas's pixels.
    void Draw(TCanvas& canvas, const TRect& rect) const override;
    std::unique_ptr<TGraphic> Clone() const override { return std::make_unique<TMetafile>(*this); }

    const TMetafileData& Data() const { return data_; }

private:
    TMetafileData data_;
};

} // namespace vantile::metafile
