// The surface a metafile is played onto. The player turns every record into
// these few calls, in destination pixels, so that the record decoding and the
// geometry stay apart from the graphics library that paints.
#pragma once

#include "metafile/MetafileTypes.h"

namespace vantile::metafile {

class TMetafilePainter {
public:
    virtual ~TMetafilePainter() = default;

    // The clip area for the calls that follow.
    virtual void SetClip(const TClip& clip) = 0;
    virtual void FillPath(const TPath& path, TFillRule rule, const TBrushSpec& brush, TMix mix) = 0;
    virtual void StrokePath(const TPath& path, const TPenSpec& pen, TMix mix) = 0;
    // Draws the part source of image onto the parallelogram whose corners are
    // topLeft, topRight and bottomLeft. constantAlpha and image alpha apply
    // only to AlphaBlend.
    struct TImageDraw {
        const TRgbaImage* image = nullptr;
        TRectF source;
        TPointF topLeft, topRight, bottomLeft;
        TBlitOp op = TBlitOp::SourceCopy;
        bool alphaBlend = false;
        uint8_t constantAlpha = 255;
        bool smooth = false;
        const TBrushSpec* brush = nullptr; // for pattern operations
    };
    virtual void DrawImage(const TImageDraw& draw) = 0;
    // Fills the parallelogram for blits without a source (PatBlt and the like).
    virtual void FillBlit(TPointF topLeft, TPointF topRight, TPointF bottomLeft, TBlitOp op,
                          const TBrushSpec& brush) = 0;
    // Draws the text; returns its advance along the baseline in destination pixels.
    virtual double DrawText(const TTextRun& run) = 0;
};

// How much room a text run takes, in destination pixels: its advance along the
// baseline and the ascent and descent of its font.
struct TTextExtent {
    double advance = 0;
    double ascent = 0;
    double descent = 0;
};

// Measures text runs with the fonts that draw them.
class TTextMeasure {
public:
    virtual ~TTextMeasure() = default;
    virtual TTextExtent Measure(const TTextRun& run) const = 0;
};

// A measure from the font's height alone, for builds that have no fonts: half
// the height for each character's advance unless the run gives its advances.
const TTextMeasure& EstimatedTextMeasure();

// Where a run's text starts, before its rotation, relative to its origin: the
// offset along the baseline that its horizontal alignment asks for, and the
// baseline's offset downwards that its vertical alignment asks for.
struct TTextPlacement {
    double x = 0;
    double baseline = 0;
};
TTextPlacement PlaceText(const TTextRun& run, const TTextExtent& extent);

// Draws nothing: used to check every record of a file before it is accepted,
// and by the fuzz targets.
class TNullPainter final : public TMetafilePainter {
public:
    void SetClip(const TClip&) override {}
    void FillPath(const TPath&, TFillRule, const TBrushSpec&, TMix) override {}
    void StrokePath(const TPath&, const TPenSpec&, TMix) override {}
    void DrawImage(const TImageDraw&) override {}
    void FillBlit(TPointF, TPointF, TPointF, TBlitOp, const TBrushSpec&) override {}
    double DrawText(const TTextRun& run) override;
};

} // namespace vantile::metafile
