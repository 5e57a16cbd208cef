// The metafile painter over Qt's raster engine: paths, images and text drawn
// with QPainter onto a QImage.
#pragma once

#include "metafile/MetafilePainter.h"

#include <QImage>
#include <QPainter>
#include <QTransform>

namespace vantile {
class TBitmap;
struct TRect;
} // namespace vantile

namespace vantile::metafile {

// The part of rect inside the image, or an empty rectangle.
QRect VisibleArea(const TBitmap& target, const TRect& rect);
// The image's pixels under area as a Qt image of 96 dots per inch, and back.
QImage CopyArea(const TBitmap& target, const QRect& area);
void PasteArea(TBitmap& target, const QImage& image, QPoint at);

// Measures text runs with the fonts the painter draws them with.
class TQtTextMeasure final : public TTextMeasure {
public:
    TTextExtent Measure(const TTextRun& run) const override;
};

class TQtMetafilePainter final : public TMetafilePainter {
public:
    // Destination pixel (x, y) is image pixel (x - origin.x, y - origin.y).
    TQtMetafilePainter(QImage& image, QPointF origin);

    void SetClip(const TClip& clip) override;
    void FillPath(const TPath& path, TFillRule rule, const TBrushSpec& brush, TMix mix) override;
    void StrokePath(const TPath& path, const TPenSpec& pen, TMix mix) override;
    void DrawImage(const TImageDraw& draw) override;
    void FillBlit(TPointF topLeft, TPointF topRight, TPointF bottomLeft, TBlitOp op,
                  const TBrushSpec& brush) override;
    double DrawText(const TTextRun& run) override;

private:
    // Sets the mix's composition mode; false when nothing is to be drawn.
    bool ApplyMix(TMix mix, QColor& color);
    void Reset();

    QImage& image_;
    QPainter painter_;
    QTransform base_;
};

} // namespace vantile::metafile
