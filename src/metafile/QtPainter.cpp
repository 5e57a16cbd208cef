/*
 * Draws paths, images and text with QPainter onto a QImage, and moves pixels between such an image
 * and a TBitmap. VisibleArea clips a rectangle to the bitmap, CopyArea lifts an area of that kind
 * into an image at 96 dots per inch, the painter can then draw on the copy, and PasteArea writes
 * an image back. Coordinates stay in destination pixels throughout; base_ shifts them onto the
 * image. The drawing methods start from Reset, so between calls only the clip set by SetClip is
 * meant to carry over. Text is measured and drawn through the same RunFont and RunExtent, which
 * keeps the two in agreement.
 */
#include "metafile/QtPainter.h"

#include "image/Bitmap.h"
#include "image/PixelRows.h"
#include "metafile/TextEncoding.h"
#include "platform/Errors.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainterPath>
#include <QRegion>

#include <algorithm>
#include <cmath>

namespace vantile::metafile {

namespace {

QColor ToQColor(TColor c) {
    return QColor(c.r, c.g, c.b);
}

QPointF ToQPoint(TPointF p) {
    return {p.x, p.y};
}

// Walks the verbs with a separate index into the points, since verbs take different numbers of
// them: Move and Line one, Cubic three, Close none. Move, Cubic, Close therefore reads points 0,
// then 1 to 3, and leaves the index at 4.
QPainterPath ToQPath(const TPath& path, TFillRule rule) {
    QPainterPath out;
    out.setFillRule(rule == TFillRule::Winding ? Qt::WindingFill : Qt::OddEvenFill);
    const auto& points = path.Points();
    size_t at = 0;
    for (TPath::Verb verb : path.Verbs()) {
        switch (verb) {
        case TPath::Verb::Move:
            out.moveTo(ToQPoint(points[at++]));
            break;
        case TPath::Verb::Line:
            out.lineTo(ToQPoint(points[at++]));
            break;
        case TPath::Verb::Cubic:
            out.cubicTo(ToQPoint(points[at]), ToQPoint(points[at + 1]), ToQPoint(points[at + 2]));
            at += 3;
            break;
        case TPath::Verb::Close:
            out.closeSubpath();
            break;
        }
    }
    return out;
}

// A path made only of axis-aligned rectangles becomes a pixel region, which
// clips exactly on pixel edges as the platform's regions do.
bool ToRegion(const TPath& path, QRegion& region) {
    const auto& verbs = path.Verbs();
    const auto& points = path.Points();
    size_t v = 0, p = 0;
    while (v < verbs.size()) {
        // Each figure must be exactly Move, three Lines and Close. A rectangle left open, or one
        // with a fourth Line back to its start, is refused, and SetClip then falls back to painter
        // paths. A path with no verbs passes and gives an empty region.
        if (verbs.size() - v < 5 || verbs[v] != TPath::Verb::Move ||
            verbs[v + 1] != TPath::Verb::Line || verbs[v + 2] != TPath::Verb::Line ||
            verbs[v + 3] != TPath::Verb::Line || verbs[v + 4] != TPath::Verb::Close)
            return false;
        const TPointF a = points[p], b = points[p + 1], c = points[p + 2], d = points[p + 3];
        // The corners may run either way round: the first form starts along a horizontal edge, the
        // second along a vertical one. The comparison is exact, so a rectangle turned even
        // slightly is not taken as aligned.
        const bool aligned = (a.y == b.y && b.x == c.x && c.y == d.y && d.x == a.x) ||
                             (a.x == b.x && b.y == c.y && c.x == d.x && d.y == a.y);
        if (!aligned)
            return false;
        const double left = std::min(a.x, c.x), right = std::max(a.x, c.x);
        const double top = std::min(a.y, c.y), bottom = std::max(a.y, c.y);
        // QRect's corner constructor takes the last pixel inside, hence the minus one after
        // rounding. Edges at 10.4 and 20.6 round to 10 and 21 and cover pixels 10 to 20, eleven in
        // all. Edges that round to the same value give an invalid rectangle, which adds nothing to
        // the region.
        const QRect r(QPoint(int(std::lround(left)), int(std::lround(top))),
                      QPoint(int(std::lround(right)) - 1, int(std::lround(bottom)) - 1));
        if (r.isValid())
            region += r;
        v += 5;
        p += 4;
    }
    return true;
}

Qt::BrushStyle HatchStyle(THatch hatch) {
    switch (hatch) {
    case THatch::Horizontal:
        return Qt::HorPattern;
    case THatch::Vertical:
        return Qt::VerPattern;
    case THatch::ForwardDiagonal:
        return Qt::FDiagPattern;
    case THatch::BackwardDiagonal:
        return Qt::BDiagPattern;
    case THatch::Cross:
        return Qt::CrossPattern;
    case THatch::DiagonalCross:
        return Qt::DiagCrossPattern;
    }
    return Qt::SolidPattern;
}

// Wraps the pixels without copying them, so the result is valid only while image.pixels lives and
// keeps its size. Both callers take a copy() at once. Without alpha the top byte of each word is
// ignored; with it, ARGB32 reads the colours as not premultiplied.
QImage ToQImage(const TRgbaImage& image, bool alpha) {
    return QImage(reinterpret_cast<const uchar*>(image.pixels.data()), image.width, image.height,
                  image.width * 4, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

// The colour is passed apart from the brush because ApplyMix may have replaced it. A Pattern brush
// takes its colours from its image instead, and brush.pattern must then be set, as it is
// dereferenced here.
QBrush ToQBrush(const TBrushSpec& brush, const QColor& color) {
    switch (brush.kind) {
    case TBrushSpec::Kind::Solid:
        return QBrush(color);
    case TBrushSpec::Kind::Hatched:
        return QBrush(color, HatchStyle(brush.hatch));
    case TBrushSpec::Kind::Pattern:
        // The copy gives the brush pixels of its own, as the painter may hold the brush after the
        // caller's pattern is gone.
        return QBrush(ToQImage(*brush.pattern, false).copy());
    }
    return QBrush(color);
}

// 96 dots per inch, so that font sizes in points map to pixels exactly.
void SetScreenResolution(QImage& image) {
    // Qt counts dots per metre: 3780 times 0.0254 is 96.01, which it rounds to 96.
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
}

// A plain QCoreApplication, or no application object at all, counts as none: qobject_cast gives
// null in both cases.
bool HasGuiApplication() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

// The font a run is drawn with on the device (96 dots per inch, so that a size
// in points is three quarters of one in pixels).
QFont RunFont(const TTextRun& run, QPaintDevice* device) {
    // The Symbol font's characters arrive as Unicode: any font that has them will do.
    const std::u16string face = SubstituteFace(run.font.face);
    QFont font(IsSymbolFace(face) ? QStringLiteral("serif")
                                  : QString::fromUtf16(face.data(), qsizetype(face.size())));
    // A weight of 0 means none was asked for and becomes the normal 400. The clamp keeps other
    // values in the range QFont accepts.
    font.setWeight(static_cast<QFont::Weight>(
        std::clamp(run.font.weight == 0 ? 400 : run.font.weight, 1, 1000)));
    font.setItalic(run.font.italic);
    font.setUnderline(run.font.underline);
    font.setStrikeOut(run.font.strikeOut);
    // A positive height is the cell (ascent plus descent), a negative one the em.
    double em = std::abs(run.font.height);
    if (run.font.height > 0) {
        // Tries the font at an em of 100 pixels (75 points) to learn how its cell relates to its
        // em. If ascent plus descent come to 115 there, a cell height of 23 needs an em of 23 *
        // 100 / 115 = 20 pixels, set below as 15 points.
        font.setPointSizeF(100 * 0.75);
        const QFontMetricsF probe(font, device);
        const double cell = probe.ascent() + probe.descent();
        if (cell > 0)
            em = run.font.height * 100 / cell;
    }
    // Qt refuses point sizes of zero or less, so the em has a lower bound; the upper one keeps
    // extreme heights from asking for huge glyphs.
    em = std::clamp(em, 0.5, 20000.0);
    font.setPointSizeF(em * 0.75);
    // Must follow the final size, because the natural average width is measured at that size. A
    // wanted width of 6 against a natural 8 gives a stretch of 75 percent; the clamp is QFont's
    // own range.
    if (run.font.width > 0) {
        const QFontMetricsF natural(font, device);
        const double average = natural.averageCharWidth();
        if (average > 0)
            font.setStretch(std::clamp(int(std::lround(run.font.width / average * 100)), 1, 4000));
    }
    return font;
}

// The run's advance (its own advances when it gives them) and its font's
// ascent and descent.
TTextExtent RunExtent(const TTextRun& run, const QString& text, const QFontMetricsF& metrics) {
    TTextExtent extent{0, metrics.ascent(), metrics.descent()};
    if (!run.advances.empty()) {
        for (size_t i = 0; i < run.text.size() && i < run.advances.size(); ++i)
            extent.advance += run.advances[i];
    } else {
        extent.advance = metrics.horizontalAdvance(text);
    }
    return extent;
}

} // namespace

// Accepts rectangles with swapped edges and returns the part inside the bitmap, with right and
// bottom exclusive. For a bitmap 40 wide, left 50 and right -10 become x 0 with width 40. The
// result is empty when nothing overlaps or the bitmap has no bits.
QRect VisibleArea(const TBitmap& target, const TRect& rect) {
    if (target.Bits().empty())
        return {};
    const int x0 = std::max(std::min(rect.left, rect.right), 0);
    const int y0 = std::max(std::min(rect.top, rect.bottom), 0);
    const int x1 = std::min(std::max(rect.left, rect.right), target.Width());
    const int y1 = std::min(std::max(rect.top, rect.bottom), target.Height());
    if (x0 >= x1 || y0 >= y1)
        return {};
    return QRect(x0, y0, x1 - x0, y1 - y0);
}

// The area must lie inside the bitmap, as VisibleArea's results do. Test for an empty area
// beforehand: it makes a null image just as a failed allocation does, and so raises EOutOfMemory.
QImage CopyArea(const TBitmap& target, const QRect& area) {
    QImage image(area.size(), QImage::Format_RGB32);
    if (image.isNull())
        throw EOutOfMemory(msg::OutOfMemory);
    // RunFont measures and sizes fonts against the image's resolution; without this, text drawn on
    // the copy would follow the default resolution and come out at another size.
    SetScreenResolution(image);
    std::vector<uint8_t> bgr(static_cast<size_t>(area.width()) * 3);
    for (int y = 0; y < area.height(); ++y) {
        ReadRowBGR(target, area.y() + y, area.x(), area.width(), bgr.data());
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < area.width(); ++x)
            out[x] = qRgb(bgr[3 * size_t(x) + 2], bgr[3 * size_t(x) + 1], bgr[3 * size_t(x)]);
    }
    return image;
}

// The image's top-left pixel lands on at. The image must hold 32-bit pixels, since its rows are
// read as QRgb; the alpha byte is dropped. One colour matcher is built from the target's palette
// and serves all the rows.
void PasteArea(TBitmap& target, const QImage& image, QPoint at) {
    TNearestColor matcher(target.Palette());
    std::vector<uint8_t> bgr(static_cast<size_t>(image.width()) * 3);
    for (int y = 0; y < image.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            bgr[3 * size_t(x)] = static_cast<uint8_t>(qBlue(in[x]));
            bgr[3 * size_t(x) + 1] = static_cast<uint8_t>(qGreen(in[x]));
            bgr[3 * size_t(x) + 2] = static_cast<uint8_t>(qRed(in[x]));
        }
        WriteRowBGR(target, at.y() + y, at.x(), image.width(), bgr.data(), &matcher);
    }
}

// Keeps a reference to the image and an open QPainter on it, so the image must outlive this
// object. origin is the destination pixel that falls on the image's corner: with origin (30, 20),
// a point at (35, 24) is drawn at (5, 4).
TQtMetafilePainter::TQtMetafilePainter(QImage& image, QPointF origin)
    : image_(image), painter_(&image) {
    base_ = QTransform::fromTranslate(-origin.x(), -origin.y());
    Reset();
}

// Restores what one drawing call may change for the next: transform, opacity, mix mode, hints and
// background mode. The clip is deliberately not touched. Pen, brush and font are not restored
// either, so a method that depends on them sets its own.
void TQtMetafilePainter::Reset() {
    painter_.setTransform(base_);
    painter_.setOpacity(1);
    painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter_.setRenderHint(QPainter::Antialiasing, true);
    painter_.setRenderHint(QPainter::TextAntialiasing, true);
    painter_.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter_.setBackgroundMode(Qt::TransparentMode);
}

// Combines the steps as pixel regions as long as every path is made of aligned rectangles. The
// first path that is not discards that work, and all steps are replayed as painter paths, so one
// clip never mixes the two methods. The transform is set first because the steps are in
// destination pixels, and Qt fixes a clip by the transform in force when it is set.
void TQtMetafilePainter::SetClip(const TClip& clip) {
    painter_.setTransform(base_);
    if (clip.empty()) {
        painter_.setClipping(false);
        return;
    }
    // The whole surface, widely, is where combining starts.
    const QRectF everything =
        base_.inverted().mapRect(QRectF(image_.rect())).adjusted(-1, -1, 1, 1);
    QRegion region(everything.toAlignedRect());
    bool useRegion = true;
    for (const auto& step : clip) {
        QRegion part;
        if (!ToRegion(step->path, part)) {
            useRegion = false;
            break;
        }
        switch (step->op) {
        case TClipStep::Op::And:
            region = region.intersected(part);
            break;
        case TClipStep::Op::Or:
            region = region.united(part);
            break;
        case TClipStep::Op::Xor:
            region = region.xored(part);
            break;
        case TClipStep::Op::Diff:
            region = region.subtracted(part);
            break;
        case TClipStep::Op::Copy:
            region = part;
            break;
        }
    }
    if (useRegion) {
        painter_.setClipRegion(region);
        return;
    }
    QPainterPath area;
    area.addRect(everything);
    for (const auto& step : clip) {
        const QPainterPath part = ToQPath(step->path, step->rule);
        switch (step->op) {
        case TClipStep::Op::And:
            area = area.intersected(part);
            break;
        case TClipStep::Op::Or:
            area = area.united(part);
            break;
        case TClipStep::Op::Xor:
            // Both differences are taken from the old area before the assignment, and their union
            // is the exclusive or.
            area = area.subtracted(part).united(part.subtracted(area));
            break;
        case TClipStep::Op::Diff:
            area = area.subtracted(part);
            break;
        case TClipStep::Op::Copy:
            area = part;
            break;
        }
    }
    painter_.setClipPath(area);
}

// Sets the composition mode for a mix and may replace the colour, so call it after Reset and
// before building a pen or brush from that colour. Black and White are ordinary painting with a
// fixed colour. False means the mix leaves the surface unchanged and the caller should draw
// nothing.
bool TQtMetafilePainter::ApplyMix(TMix mix, QColor& color) {
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    switch (mix) {
    case TMix::Nop:
        return false;
    case TMix::Black:
        color = Qt::black;
        break;
    case TMix::White:
        color = Qt::white;
        break;
    case TMix::Invert:
        mode = QPainter::RasterOp_NotDestination;
        break;
    case TMix::Xor:
        mode = QPainter::RasterOp_SourceXorDestination;
        break;
    case TMix::And:
        mode = QPainter::RasterOp_SourceAndDestination;
        break;
    case TMix::Or:
        mode = QPainter::RasterOp_SourceOrDestination;
        break;
    case TMix::NotCopy:
        mode = QPainter::RasterOp_NotSource;
        break;
    case TMix::NotXor:
        mode = QPainter::RasterOp_NotSourceXorDestination;
        break;
    case TMix::Copy:
        break;
    }
    painter_.setCompositionMode(mode);
    // The raster operations work on whole pixels.
    painter_.setRenderHint(QPainter::Antialiasing, mode == QPainter::CompositionMode_SourceOver);
    return true;
}

void TQtMetafilePainter::FillPath(const TPath& path, TFillRule rule, const TBrushSpec& brush,
                                  TMix mix) {
    Reset();
    QColor color = ToQColor(brush.color);
    if (!ApplyMix(mix, color))
        return;
    // Shapes that meet edge to edge must not show seams: fills cover whole
    // pixels, as on the platform.
    painter_.setRenderHint(QPainter::Antialiasing, false);
    painter_.setPen(Qt::NoPen);
    painter_.setBrush(ToQBrush(brush, color));
    // Qt paints the gaps of a hatch only in opaque mode, with the painter's background brush. The
    // next Reset turns the mode off again.
    if (brush.kind == TBrushSpec::Kind::Hatched && brush.opaqueBackground) {
        painter_.setBackgroundMode(Qt::OpaqueMode);
        painter_.setBackground(ToQColor(brush.background));
    }
    painter_.drawPath(ToQPath(path, rule));
}

// The pen width must be above zero, since dash lengths are divided by it; TPenSpec promises at
// least 1.
void TQtMetafilePainter::StrokePath(const TPath& path, const TPenSpec& pen, TMix mix) {
    Reset();
    QColor color = ToQColor(pen.color);
    if (!ApplyMix(mix, color))
        return;
    // Lines run through pixel centres, as on the platform.
    painter_.setTransform(QTransform::fromTranslate(0.5, 0.5) * base_);
    QPen qpen(color, pen.width);
    qpen.setCapStyle(pen.cap == TPenCap::Square ? Qt::SquareCap
                     : pen.cap == TPenCap::Flat ? Qt::FlatCap
                                                : Qt::RoundCap);
    qpen.setJoinStyle(pen.join == TPenJoin::Bevel   ? Qt::BevelJoin
                      : pen.join == TPenJoin::Miter ? Qt::MiterJoin
                                                    : Qt::RoundJoin);
    qpen.setMiterLimit(pen.miterLimit);
    // Dash lengths in pixels for thin pens, in pen widths for wide ones.
    const double unit = pen.width <= 1.5 ? 1 / pen.width : 1;
    auto pattern = [&](std::initializer_list<double> lengths) {
        QList<qreal> list;
        for (double l : lengths)
            list.push_back(l * unit);
        qpen.setDashPattern(list);
    };
    switch (pen.dash) {
    case TPenDash::Solid:
        break;
    case TPenDash::Dash:
        pattern({18, 6});
        break;
    case TPenDash::Dot:
        pattern({3, 3});
        break;
    case TPenDash::DashDot:
        pattern({9, 6, 3, 6});
        break;
    case TPenDash::DashDotDot:
        pattern({9, 3, 3, 3, 3, 3});
        break;
    case TPenDash::User: {
        QList<qreal> list;
        // These lengths are already pixels, so they are divided by the width whatever it is. The
        // floor of 0.1 keeps a zero length from vanishing.
        for (double l : pen.pattern)
            list.push_back(std::max(l / pen.width, 0.1));
        // Qt needs dashes and gaps in pairs, so an odd list repeats its last entry: lengths 4, 2,
        // 6 at width 2 become 2, 1, 3, 3.
        if (list.size() % 2)
            list.push_back(list.back());
        qpen.setDashPattern(list);
        break;
    }
    }
    painter_.setPen(qpen);
    painter_.setBrush(Qt::NoBrush);
    painter_.drawPath(ToQPath(path, TFillRule::Winding));
}

namespace {

// For an opaque source, SourceOver is a plain copy, which serves SourceCopy and PatternCopy.
// Blackness and Whiteness use it too, with the callers supplying the fixed colour. For PatternXor
// the brush plays the part of the source.
QPainter::CompositionMode BlitMode(TBlitOp op) {
    switch (op) {
    case TBlitOp::SourceOr:
        return QPainter::RasterOp_SourceOrDestination;
    case TBlitOp::SourceAnd:
        return QPainter::RasterOp_SourceAndDestination;
    case TBlitOp::SourceXor:
        return QPainter::RasterOp_SourceXorDestination;
    case TBlitOp::SourceAndNotDest:
        return QPainter::RasterOp_SourceAndNotDestination;
    case TBlitOp::NotSourceCopy:
        return QPainter::RasterOp_NotSource;
    case TBlitOp::NotSourceAndNotDest:
        return QPainter::RasterOp_NotSourceAndNotDestination;
    case TBlitOp::NotSourceOrDest:
        return QPainter::RasterOp_NotSourceOrDestination;
    case TBlitOp::PatternXor:
        return QPainter::RasterOp_SourceXorDestination;
    case TBlitOp::DestInvert:
        return QPainter::RasterOp_NotDestination;
    default:
        return QPainter::CompositionMode_SourceOver;
    }
}

// Maps (0, 0) to tl, (width, 0) to tr and (0, height) to bl, so mirrored and slanted images need
// no special case. A 10 by 5 source with tl (100, 50), tr (120, 50) and bl (100, 40) scales by 2
// across and -2 down: its far corner lands on (120, 40). The source must not be empty, as its
// sides are divisors.
QTransform ParallelogramTransform(QSizeF source, TPointF tl, TPointF tr, TPointF bl) {
    return QTransform((tr.x - tl.x) / source.width(), (tr.y - tl.y) / source.width(),
                      (bl.x - tl.x) / source.height(), (bl.y - tl.y) / source.height(), tl.x, tl.y);
}

} // namespace

// draw.image must be set. The source rectangle is cut to whole pixels and copied out, so the image
// is drawn from (0, 0) and scaling cannot pick up pixels beside the rectangle. With alphaBlend the
// raster operation does not choose the mode; constantAlpha becomes the opacity, 128 giving about
// 0.5.
void TQtMetafilePainter::DrawImage(const TImageDraw& draw) {
    Reset();
    const TRgbaImage& image = *draw.image;
    const QRect source(int(draw.source.left), int(draw.source.top), int(draw.source.Width()),
                       int(draw.source.Height()));
    if (source.isEmpty())
        return;
    const bool alpha = draw.alphaBlend && image.hasAlpha;
    const QImage part = ToQImage(image, alpha).copy(source);
    const QPainter::CompositionMode mode =
        draw.alphaBlend ? QPainter::CompositionMode_SourceOver : BlitMode(draw.op);
    painter_.setCompositionMode(mode);
    painter_.setRenderHint(QPainter::Antialiasing, false);
    painter_.setRenderHint(QPainter::SmoothPixmapTransform, draw.smooth);
    if (draw.alphaBlend)
        painter_.setOpacity(draw.constantAlpha / 255.0);
    painter_.setTransform(ParallelogramTransform(QSizeF(source.size()), draw.topLeft, draw.topRight,
                                                 draw.bottomLeft) *
                          base_);
    // These two ignore the source pixels and paint its rectangle through the same transform, so
    // the same parallelogram is covered.
    if (draw.op == TBlitOp::Whiteness || draw.op == TBlitOp::Blackness) {
        painter_.fillRect(QRectF(0, 0, source.width(), source.height()),
                          draw.op == TBlitOp::Whiteness ? Qt::white : Qt::black);
        return;
    }
    painter_.drawImage(QPointF(0, 0), part);
}

void TQtMetafilePainter::FillBlit(TPointF topLeft, TPointF topRight, TPointF bottomLeft, TBlitOp op,
                                  const TBrushSpec& brush) {
    Reset();
    QPainterPath shape;
    shape.moveTo(ToQPoint(topLeft));
    shape.lineTo(ToQPoint(topRight));
    // The fourth corner follows from the other three: topRight plus bottomLeft minus topLeft.
    shape.lineTo(topRight.x + bottomLeft.x - topLeft.x, topRight.y + bottomLeft.y - topLeft.y);
    shape.lineTo(ToQPoint(bottomLeft));
    shape.closeSubpath();
    QBrush fill = ToQBrush(brush, ToQColor(brush.color));
    // These operations do not depend on the brush. A solid fill also reaches every pixel of the
    // shape, where a hatched brush would leave its gaps undone; for DestInvert the fill's colour
    // has no effect, as the mode only inverts what is there.
    if (op == TBlitOp::Blackness)
        fill = QBrush(Qt::black);
    else if (op == TBlitOp::Whiteness || op == TBlitOp::DestInvert)
        fill = QBrush(Qt::white);
    painter_.setCompositionMode(BlitMode(op));
    painter_.setRenderHint(QPainter::Antialiasing, false);
    painter_.fillPath(shape, fill);
}

// Returns the run's advance in destination pixels, or 0 when there is no GUI application.
// PlaceText's x and baseline are used relative to the reference point, along the turned baseline.
double TQtMetafilePainter::DrawText(const TTextRun& run) {
    Reset();
    // Fonts need the GUI application; without one the text is left out.
    if (!HasGuiApplication())
        return 0;
    const QFont font = RunFont(run, &image_);
    const QFontMetricsF metrics(font, &image_);
    const QString text = QString::fromUtf16(run.text.data(), qsizetype(run.text.size()));
    const TTextExtent extent = RunExtent(run, text, metrics);
    const double advance = extent.advance;
    const TTextPlacement at = PlaceText(run, extent);
    const double x0 = at.x, baseline = at.baseline;
    // The save and restore pair confines the run's clip rectangle, shift and rotation to this
    // call, so the clip from SetClip is whole again afterwards.
    painter_.save();
    // Filled before the run's own clip rectangle applies and before the rotation, so it stays
    // upright and is limited only by the clip of SetClip.
    if (run.hasOpaqueRect) {
        const QRectF r(run.opaqueRect.left, run.opaqueRect.top, run.opaqueRect.Width(),
                       run.opaqueRect.Height());
        painter_.setRenderHint(QPainter::Antialiasing, false);
        painter_.fillRect(r, ToQColor(run.background));
    }
    if (run.hasClipRect)
        painter_.setClipRect(QRectF(run.clipRect.left, run.clipRect.top, run.clipRect.Width(),
                                    run.clipRect.Height()),
                             Qt::IntersectClip);
    painter_.translate(run.origin.x, run.origin.y);
    // Qt's positive angles turn clockwise on a surface whose y runs down, while the font's angle
    // is counter-clockwise, hence the minus sign.
    painter_.rotate(-run.font.angle);
    // Skipped when an opaque rectangle was painted already. A negative advance runs leftwards, so
    // the box starts at the smaller end: x0 of 10 with an advance of -30 fills from -20 to 10.
    if (run.opaqueBackground && !run.hasOpaqueRect)
        painter_.fillRect(QRectF(std::min(x0, x0 + advance), baseline - metrics.ascent(),
                                 std::abs(advance), metrics.ascent() + metrics.descent()),
                          ToQColor(run.background));
    painter_.setFont(font);
    painter_.setPen(ToQColor(run.color));
    if (run.advances.empty()) {
        painter_.drawText(QPointF(x0, baseline), text);
    } else {
        // Characters are placed one by one, each advance moving the next: from x0 = -12, advances
        // 7 and 5 put the first two at -12 and -5.
        double x = x0;
        for (size_t i = 0; i < run.text.size(); ++i) {
            painter_.drawText(QPointF(x, baseline), QString(QChar(run.text[i])));
            if (i < run.advances.size())
                x += run.advances[i];
        }
    }
    painter_.restore();
    return advance;
}

// Falls back to the estimate without a GUI application, so a size is still available where
// DrawText would draw nothing. Otherwise a one-pixel image serves only to carry the 96 dots per
// inch that RunFont relies on, giving the same metrics as on an image from CopyArea.
TTextExtent TQtTextMeasure::Measure(const TTextRun& run) const {
    if (!HasGuiApplication())
        return EstimatedTextMeasure().Measure(run);
    QImage device(1, 1, QImage::Format_RGB32);
    SetScreenResolution(device);
    const QString text = QString::fromUtf16(run.text.data(), qsizetype(run.text.size()));
    return RunExtent(run, text, QFontMetricsF(RunFont(run, &device), &device));
}

} // namespace vantile::metafile
