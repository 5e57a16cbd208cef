// Drawing through the device context: figures, paths, clipping, text and
// images, turned into painter calls in destination pixels.
#include "metafile/DeviceContext.h"

#include "metafile/DeviceContextInternal.h"
#include "metafile/TextEncoding.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vantile::metafile {

using namespace detail;

// --- figures -----------------------------------------------------------------------

TPath TDeviceContext::MapFigure(std::span<const TPointF> points, bool close) {
    // Works in logical units on the way in and destination pixels on the way out: each point goes
    // through Map here, so the resulting path no longer depends on later mapping changes. An empty
    // span yields no figure points.
    TPath path;
    for (size_t i = 0; i < points.size(); ++i) {
        if (i == 0)
            path.MoveTo(Map(points[i]));
        else
            path.LineTo(Map(points[i]));
    }
    if (close)
        path.Close();
    return path;
}

void TDeviceContext::Draw(const TPath& path, bool fill, bool stroke) {
    if (path.Empty())
        return;
    // The fill comes before the stroke, so that the outline ends up on top of the interior.
    if (fill && Filling())
        painter_.FillPath(path, state_.polyFill, BrushSpec(nullptr), Mix());
    if (stroke && Stroking())
        painter_.StrokePath(path, PenSpec(), Mix());
}

void TDeviceContext::AddToPathOrDraw(const TPath& path, bool fill, bool stroke) {
    // Between BeginPath and EndPath, figures are collected rather than painted. A figure is
    // appended whole or not at all: one that would push the total past kMaxPathPoints is dropped
    // silently, and the path keeps what it had.
    if (inPath_) {
        // The path being built is bounded like every other allocation.
        if (path_.PointCount() + path.PointCount() <= kMaxPathPoints)
            path_.Append(path);
        return;
    }
    Draw(path, fill, stroke);
}

void TDeviceContext::MoveTo(TPointF p) {
    // The position is kept in logical units and is updated even when the path is full, so later
    // relative drawing does not depend on whether the point was stored.
    state_.position = p;
    if (inPath_) {
        if (path_.PointCount() < kMaxPathPoints)
            path_.MoveTo(Map(p));
    }
}

void TDeviceContext::LineTo(TPointF p) {
    // The old position has to be read before it is overwritten, because it is the start of the
    // segment.
    const TPointF from = state_.position;
    state_.position = p;
    if (inPath_) {
        if (path_.PointCount() < kMaxPathPoints) {
            // An empty path or one whose last figure was closed has no open figure to extend, so a
            // new one starts at the old position. Otherwise the segment continues the open figure
            // without a break.
            if (path_.Empty() || path_.Verbs().back() == TPath::Verb::Close)
                path_.MoveTo(Map(from));
            path_.LineTo(Map(p));
        }
        return;
    }
    TPath path;
    path.MoveTo(Map(from));
    path.LineTo(Map(p));
    Draw(path, false, true);
}

void TDeviceContext::Polyline(std::span<const TPointF> points) {
    // Unlike PolylineTo, this neither starts from nor moves the current position.
    if (points.size() < 2)
        return;
    AddToPathOrDraw(MapFigure(points, false), false, true);
}

void TDeviceContext::PolylineTo(std::span<const TPointF> points) {
    // Going through LineTo carries the current position along and extends an open path figure, so
    // an empty span changes nothing.
    for (TPointF p : points)
        LineTo(p);
}

void TDeviceContext::PolyBezier(std::span<const TPointF> points) {
    if (points.size() < 4)
        return;
    TPath path;
    path.MoveTo(Map(points[0]));
    // After the start point, each curve takes two control points and an end point, so useful sizes
    // are 4, 7, 10 and so on. With 6 points, one curve is added and the last two points are
    // ignored.
    for (size_t i = 1; i + 2 < points.size(); i += 3)
        path.CubicTo(Map(points[i]), Map(points[i + 1]), Map(points[i + 2]));
    AddToPathOrDraw(path, false, true);
}

void TDeviceContext::PolyBezierTo(std::span<const TPointF> points) {
    if (points.size() < 3)
        return;
    // An open figure in the path must be extended in place. Going through a separate path would
    // need a MoveTo, which would split the outline into two figures.
    const bool continueFigure =
        inPath_ && !path_.Empty() && path_.Verbs().back() != TPath::Verb::Close;
    TPath path;
    TPath& target = continueFigure ? path_ : path;
    if (!continueFigure)
        path.MoveTo(Map(state_.position));
    size_t i = 0;
    for (; i + 2 < points.size() && target.PointCount() < kMaxPathPoints; i += 3)
        target.CubicTo(Map(points[i]), Map(points[i + 1]), Map(points[i + 2]));
    // i is now just past the last whole curve. With 7 points the loop adds two curves and stops at
    // i = 6, so the position becomes points[5] and points[6] is ignored. If no curve was added,
    // the position stays.
    if (i > 0)
        state_.position = points[i - 1];
    if (!continueFigure)
        AddToPathOrDraw(path, false, true);
}

void TDeviceContext::PolyDraw(std::span<const TPointF> points, std::span<const uint8_t> types) {
    constexpr uint8_t PT_CLOSEFIGURE = 1, PT_LINETO = 2, PT_BEZIERTO = 4, PT_MOVETO = 6;
    TPath path;
    path.MoveTo(Map(state_.position));
    for (size_t i = 0; i < points.size() && i < types.size(); ++i) {
        // The lowest bit is a flag that can accompany a line or curve type. A type byte of 3, for
        // instance, is a line to the point followed by closing the figure.
        const uint8_t type = types[i] & ~PT_CLOSEFIGURE;
        if (type == PT_MOVETO) {
            path.MoveTo(Map(points[i]));
        } else if (type == PT_LINETO) {
            path.LineTo(Map(points[i]));
        } else if (type == PT_BEZIERTO && i + 2 < points.size()) {
            // A curve consumes three points. Stepping i on by two leaves it at the end point, so
            // the close flag and the new position below are taken from there and not from a
            // control point.
            path.CubicTo(Map(points[i]), Map(points[i + 1]), Map(points[i + 2]));
            i += 2;
        }
        if (types[i] & PT_CLOSEFIGURE)
            path.Close();
        state_.position = points[i];
    }
    AddToPathOrDraw(path, false, true);
}

void TDeviceContext::Polygon(std::span<const TPointF> points) {
    if (points.size() < 2)
        return;
    // Closing the figure adds the edge back to the first point, so the points need not repeat it.
    // The current position is not touched.
    AddToPathOrDraw(MapFigure(points, true), true, true);
}

void TDeviceContext::PolyPolygon(std::span<const TPointF> points,
                                 std::span<const uint32_t> counts) {
    AddToPathOrDraw(FiguresPath(points, counts, true), true, true);
}

void TDeviceContext::PolyPolyline(std::span<const TPointF> points,
                                  std::span<const uint32_t> counts) {
    AddToPathOrDraw(FiguresPath(points, counts, false), false, true);
}

TPath TDeviceContext::FiguresPath(std::span<const TPointF> points, std::span<const uint32_t> counts,
                                  bool closed) {
    TPath path;
    size_t at = 0;
    for (uint32_t count : counts) {
        // at never exceeds points.size(), so the subtraction cannot wrap, whereas at + count
        // could. With 5 points and counts 3, 1, 4, the first figure takes three points, the single
        // point is skipped but still counted, and the 4 stops the loop because only one point
        // remains.
        if (count > points.size() - at)
            break;
        if (count >= 2)
            path.Append(MapFigure(points.subspan(at, count), closed));
        at += count;
    }
    return path;
}

TPath TDeviceContext::RectPath(TRectF b) {
    // All four corners are mapped separately, so a rotating or shearing transform gives a
    // parallelogram. The box is used as it comes; callers that need ordered edges normalise it
    // first.
    const TPointF corners[] = {
        {b.left, b.top}, {b.right, b.top}, {b.right, b.bottom}, {b.left, b.bottom}};
    return MapFigure(corners, true);
}

void TDeviceContext::Rectangle(TRectF box) {
    AddToPathOrDraw(RectPath(Normalised(box)), true, true);
}

namespace {

// Cubic Bezier pieces of the unit circle from angle a0 through sweep (radians),
// each at most a quarter turn, scaled onto the ellipse of centre c and radii r.
template <typename Emit> void ArcPieces(TPointF c, TPointF r, double a0, double sweep, Emit emit) {
    // The small subtraction keeps rounding from turning an exact quarter turn into two pieces.
    // Callers must keep the sweep within one full turn, since with the cap of four pieces a larger
    // sweep would make a piece longer than a quarter turn.
    const int pieces = std::clamp(
        static_cast<int>(std::ceil(std::abs(sweep) / (std::numbers::pi / 2) - 1e-9)), 1, 4);
    const double step = sweep / pieces;
    // This is the usual length of the control arms for a cubic that approximates a circular arc;
    // for a quarter turn it is about 0.5523 of the radius. A negative sweep makes k negative too,
    // which turns the arms round to match the direction.
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    double a = a0;
    for (int i = 0; i < pieces; ++i) {
        const double b = a + step;
        const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
        const TPointF p1{c.x + r.x * (ca - k * sa), c.y + r.y * (sa + k * ca)};
        const TPointF p2{c.x + r.x * (cb + k * sb), c.y + r.y * (sb - k * cb)};
        const TPointF p3{c.x + r.x * cb, c.y + r.y * sb};
        // Only the two control points and the end are handed out, so the caller must already have
        // put the start of the arc into its path.
        emit(p1, p2, p3);
        a = b;
    }
}

} // namespace

TPath TDeviceContext::EllipseFigure(TRectF box) {
    const TRectF b = Normalised(box);
    const TPointF c{(b.left + b.right) / 2, (b.top + b.bottom) / 2};
    const TPointF r{b.Width() / 2, b.Height() / 2};
    TPath path;
    // The curve starts at angle 0, the rightmost point, because ArcPieces does not emit a starting
    // point.
    path.MoveTo(Map({c.x + r.x, c.y}));
    ArcPieces(c, r, 0, 2 * std::numbers::pi,
              [&](TPointF p1, TPointF p2, TPointF p3) { path.CubicTo(Map(p1), Map(p2), Map(p3)); });
    path.Close();
    return path;
}

void TDeviceContext::Ellipse(TRectF box) {
    AddToPathOrDraw(EllipseFigure(box), true, true);
}

void TDeviceContext::RoundRect(TRectF box, TPointF corner) {
    const TRectF b = Normalised(box);
    // corner holds the full width and height of the corner ellipse, hence the halving, and the
    // limit keeps opposite corners from overlapping. A 100 by 40 box with corner 30 by 60 gets rx
    // = 15 and ry = 20, which leaves no straight part on the left and right sides.
    const double rx = std::min(std::abs(corner.x) / 2, b.Width() / 2);
    const double ry = std::min(std::abs(corner.y) / 2, b.Height() / 2);
    // Without a radius in both directions there is no curve to draw, so the shape is a plain
    // rectangle.
    if (rx <= 0 || ry <= 0) {
        Rectangle(b);
        return;
    }
    const double pi = std::numbers::pi;
    TPath path;
    // The outline runs along the top edge to the right and on round the box. With y pointing down,
    // angle -pi/2 is the top of a corner ellipse, so each quarter begins exactly where the
    // preceding line ends, and the last one returns to this point.
    path.MoveTo(Map({b.left + rx, b.top}));
    auto corner90 = [&](TPointF c, double a0) {
        ArcPieces(c, {rx, ry}, a0, pi / 2, [&](TPointF p1, TPointF p2, TPointF p3) {
            path.CubicTo(Map(p1), Map(p2), Map(p3));
        });
    };
    path.LineTo(Map({b.right - rx, b.top}));
    corner90({b.right - rx, b.top + ry}, -pi / 2);
    path.LineTo(Map({b.right, b.bottom - ry}));
    corner90({b.right - rx, b.bottom - ry}, 0);
    path.LineTo(Map({b.left + rx, b.bottom}));
    corner90({b.left + rx, b.bottom - ry}, pi / 2);
    path.LineTo(Map({b.left, b.top + ry}));
    corner90({b.left + rx, b.top + ry}, pi);
    path.Close();
    AddToPathOrDraw(path, true, true);
}

bool TDeviceContext::ArcCounterClockwiseInLogical() {
    // Arcs turn counter-clockwise as seen on the surface (y down), unless the
    // direction was set to clockwise; a mapping that flips one axis flips the
    // turn in logical units.
    const bool flipped = Transform().Determinant() < 0;
    const bool clockwiseOnSurface = state_.arcClockwise;
    // Increasing angle in y-down logical units turns clockwise on the surface.
    const bool increasing = flipped ? !clockwiseOnSurface : clockwiseOnSurface;
    // True means that the angle grows from the start radial to the end radial in logical units;
    // AppendArc picks the sign of its sweep from this.
    return increasing;
}

TPointF TDeviceContext::AppendArc(TPath& path, TRectF box, TPointF start, TPointF end,
                                  bool connect) {
    const TRectF b = Normalised(box);
    const TPointF c{(b.left + b.right) / 2, (b.top + b.bottom) / 2};
    const TPointF r{b.Width() / 2, b.Height() / 2};
    // The radii are divisors below, so a box without width or height adds nothing to the path.
    if (r.x <= 0 || r.y <= 0)
        return start;
    // start and end only give directions from the centre and need not lie on the ellipse. Dividing
    // by the radii turns a direction into the ellipse's own parameter: for a 200 by 100 box
    // centred on 0,0 and start 100,50, a0 is 45 degrees and the arc begins at about 70.7,35.4, on
    // the same radial.
    const double a0 = std::atan2((start.y - c.y) / r.y, (start.x - c.x) / r.x);
    const double a1 = std::atan2((end.y - c.y) / r.y, (end.x - c.x) / r.x);
    const bool increasing = ArcCounterClockwiseInLogical();
    const double twoPi = 2 * std::numbers::pi;
    // The sweep is first measured as a positive amount in the chosen direction and given its sign
    // afterwards. For a0 = 0 and a1 = 90 degrees with decreasing angles, the difference is -90,
    // becomes 270 after adding a full turn, and ends as -270.
    double sweep = increasing ? a1 - a0 : a0 - a1;
    sweep = std::fmod(sweep, twoPi);
    if (sweep <= 1e-12)
        sweep += twoPi; // the same radial twice draws the whole ellipse
    if (!increasing)
        sweep = -sweep;
    const TPointF first{c.x + r.x * std::cos(a0), c.y + r.y * std::sin(a0)};
    if (connect)
        path.LineTo(Map(first));
    else
        path.MoveTo(Map(first));
    ArcPieces(c, r, a0, sweep,
              [&](TPointF p1, TPointF p2, TPointF p3) { path.CubicTo(Map(p1), Map(p2), Map(p3)); });
    // The end is returned unmapped because ArcTo stores it as the current position, which is in
    // logical units.
    return {c.x + r.x * std::cos(a0 + sweep), c.y + r.y * std::sin(a0 + sweep)};
}

void TDeviceContext::ArcShape(TArcKind kind, TRectF box, TPointF start, TPointF end) {
    TPath path;
    const TRectF b = Normalised(box);
    const TPointF c{(b.left + b.right) / 2, (b.top + b.bottom) / 2};
    // A pie starts at the centre; AppendArc then connects to the arc with a line, and the closing
    // edge below supplies the second radius.
    if (kind == TArcKind::Pie)
        path.MoveTo(Map(c));
    if (kind == TArcKind::ArcTo)
        path.MoveTo(Map(state_.position));
    const bool connect = kind == TArcKind::Pie || kind == TArcKind::ArcTo;
    const TPointF last = AppendArc(path, box, start, end, connect);
    // Only ArcTo moves the current position. The other kinds neither use nor change it.
    if (kind == TArcKind::ArcTo)
        state_.position = last;
    if (kind == TArcKind::Chord || kind == TArcKind::Pie)
        path.Close();
    const bool closed = kind == TArcKind::Chord || kind == TArcKind::Pie;
    // Open arcs are only stroked; chord and pie have an interior and are filled as well.
    AddToPathOrDraw(path, closed, true);
}

void TDeviceContext::AngleArc(TPointF center, double radius, double startDegrees,
                              double sweepDegrees) {
    // Angles that are not finite must be turned away here, since clamping does not remove a NaN
    // and ArcPieces converts a value derived from the sweep to an integer.
    if (!std::isfinite(startDegrees) || !std::isfinite(sweepDegrees) || radius <= 0)
        return;
    sweepDegrees = std::clamp(sweepDegrees, -360.0, 360.0);
    const double a0 = startDegrees * std::numbers::pi / 180;
    const double sweep = sweepDegrees * std::numbers::pi / 180;
    // Angles turn counter-clockwise with y pointing up: the logical y is negated.
    TPath path;
    path.MoveTo(Map(state_.position));
    // For centre 0,0, radius 10 and a start of 90 degrees this is 0,-10, which is above the centre
    // when y points down. The line from the current position to this point is part of the figure.
    const TPointF first{center.x + radius * std::cos(a0), center.y - radius * std::sin(a0)};
    path.LineTo(Map(first));
    if (sweep != 0)
        ArcPieces(
            {center.x, center.y}, {radius, -radius}, a0, sweep,
            [&](TPointF p1, TPointF p2, TPointF p3) { path.CubicTo(Map(p1), Map(p2), Map(p3)); });
    state_.position = {center.x + radius * std::cos(a0 + sweep),
                       center.y - radius * std::sin(a0 + sweep)};
    AddToPathOrDraw(path, false, true);
}

void TDeviceContext::SetPixel(TPointF p, TColor color) {
    if (inPath_)
        return;
    const TPointF d = Map(p);
    // The pixel becomes a square in destination pixels, at least one pixel wide so that it does
    // not vanish when the picture is scaled down. The corners are already mapped and must not go
    // through Map again.
    const double w = std::max(1.0, LinearScale());
    TPath path;
    path.MoveTo({d.x, d.y});
    path.LineTo({d.x + w, d.y});
    path.LineTo({d.x + w, d.y + w});
    path.LineTo({d.x, d.y + w});
    path.Close();
    TBrushSpec brush;
    brush.color = color;
    // The colour is painted with plain copying, independent of the selected brush and the raster
    // mode.
    painter_.FillPath(path, TFillRule::Winding, brush, TMix::Copy);
}

void TDeviceContext::FillRegion(const std::vector<TRectF>& rects, const TGdiObject* brush,
                                bool logical) {
    if (inPath_ || rects.empty())
        return;
    TPath path;
    for (const TRectF& r : rects) {
        if (logical) {
            path.Append(RectPath(r));
        } else {
            // These rectangles are in pixels of the reference device, so they bypass the window,
            // viewport and world transforms that RectPath applies through Map.
            path.MoveTo(MapDevice({r.left, r.top}));
            path.LineTo(MapDevice({r.right, r.top}));
            path.LineTo(MapDevice({r.right, r.bottom}));
            path.LineTo(MapDevice({r.left, r.bottom}));
            path.Close();
        }
    }
    // An object of another kind is treated like no brush at all. The null style needs its own
    // test, since this method paints directly and does not pass through the Filling check in Draw.
    const TGdiObject* b = brush && brush->kind == TGdiObject::Kind::Brush ? brush : nullptr;
    if (b && b->brush.style == BS_NULL)
        return;
    painter_.FillPath(path, TFillRule::Winding, BrushSpec(b), Mix());
}

void TDeviceContext::InvertRegion(const std::vector<TRectF>& rects, bool logical) {
    if (inPath_)
        return;
    for (const TRectF& r : rects) {
        // Three corners describe the target as a parallelogram, which preserves a rotation or
        // mirroring that a plain rectangle would lose.
        const TPointF tl = logical ? Map({r.left, r.top}) : MapDevice({r.left, r.top});
        const TPointF tr = logical ? Map({r.right, r.top}) : MapDevice({r.right, r.top});
        const TPointF bl = logical ? Map({r.left, r.bottom}) : MapDevice({r.left, r.bottom});
        painter_.FillBlit(tl, tr, bl, TBlitOp::DestInvert, BrushSpec(nullptr));
    }
}

// --- paths ---------------------------------------------------------------------------

void TDeviceContext::BeginPath() {
    // Starting a path discards any earlier one, finished or not. From here on figures are
    // collected by AddToPathOrDraw, while pixels, region fills, text and images are ignored until
    // the path ends.
    inPath_ = true;
    path_.Clear();
}
void TDeviceContext::EndPath() {
    // The points stay in path_, already in destination pixels, for a later fill, stroke or clip
    // selection. Mapping changes made in between no longer move them, but the fill rule and
    // drawing mode in force at that later call apply.
    inPath_ = false;
}
void TDeviceContext::AbortPath() {
    inPath_ = false;
    path_.Clear();
}
void TDeviceContext::CloseFigure() {
    // The close verb left at the end is what LineTo and PolyBezierTo look for to begin a new
    // figure. The current position does not return to the start of the closed figure.
    if (inPath_)
        path_.Close();
}
void TDeviceContext::FillPath() {
    if (inPath_)
        return;
    // Works only on a finished path and uses it up, so a second call without a new path paints
    // nothing. The same holds for the two stroking methods below.
    Draw(path_, true, false);
    path_.Clear();
}
void TDeviceContext::StrokePath() {
    if (inPath_)
        return;
    Draw(path_, false, true);
    path_.Clear();
}
void TDeviceContext::StrokeAndFillPath() {
    if (inPath_)
        return;
    Draw(path_, true, true);
    path_.Clear();
}
void TDeviceContext::SelectClipPath(uint32_t mode) {
    if (inPath_ || mode < 1 || mode > 5)
        return;
    // Modes 1 to 5 become the operation values 0 to 4, so the order of the enumerators in
    // TClipStep::Op must match the mode numbers. The range check above also keeps a mode of 0 from
    // wrapping.
    AddClipStep(static_cast<TClipStep::Op>(mode - 1), path_,
                state_.polyFill == TFillRule::Winding ? TFillRule::Winding : TFillRule::Alternate);
    path_.Clear();
}

// --- clipping ---------------------------------------------------------------------------

void TDeviceContext::SetClip(TClip clip) {
    // The state and the painter are updated together; changing state_.clip alone would leave the
    // painter drawing with the old clip.
    state_.clip = std::move(clip);
    painter_.SetClip(state_.clip);
}

void TDeviceContext::AddClipStep(TClipStep::Op op, TPath path, TFillRule rule) {
    auto step = std::make_shared<TClipStep>();
    step->op = op;
    step->path = std::move(path);
    step->rule = rule;
    // A copy replaces the whole clip, so it starts from an empty list. Every other operation is
    // added after the existing steps, whose order matters because each combines with the result so
    // far.
    TClip clip = op == TClipStep::Op::Copy ? TClip{} : state_.clip;
    // Beyond a bound the oldest steps give way: the clip stays cheap to save.
    if (clip.size() >= kMaxClipSteps)
        return;
    clip.push_back(std::move(step));
    SetClip(std::move(clip));
}

void TDeviceContext::IntersectClipRect(TRectF box) {
    // The box is mapped now and stored in destination pixels, so later changes to the mapping do
    // not move the clip.
    AddClipStep(TClipStep::Op::And, RectPath(Normalised(box)), TFillRule::Winding);
}

void TDeviceContext::ExcludeClipRect(TRectF box) {
    AddClipStep(TClipStep::Op::Diff, RectPath(Normalised(box)), TFillRule::Winding);
}

void TDeviceContext::SelectClipRegion(const std::vector<TRectF>& rects, uint32_t mode,
                                      bool logical) {
    if (mode < 1 || mode > 5)
        return;
    if (rects.empty()) {
        if (mode == 5)
            SetClip({});
        return;
    }
    TPath path;
    for (const TRectF& r : rects) {
        if (logical) {
            // Ordering the edges gives all these rectangles the same turning direction, so under
            // the winding rule overlapping ones add up instead of cancelling out.
            path.Append(RectPath(Normalised(r)));
        } else {
            path.MoveTo(MapDevice({r.left, r.top}));
            path.LineTo(MapDevice({r.right, r.top}));
            path.LineTo(MapDevice({r.right, r.bottom}));
            path.LineTo(MapDevice({r.left, r.bottom}));
            path.Close();
        }
    }
    AddClipStep(static_cast<TClipStep::Op>(mode - 1), std::move(path), TFillRule::Winding);
}

void TDeviceContext::OffsetClip(TPointF offset) {
    if (state_.clip.empty())
        return;
    // An offset is a distance, so only the linear part of the transform applies: at a scale of 2,
    // an offset of 10 moves the clip by 20 pixels regardless of the origins.
    const TPointF d = Transform().MapVector(offset);
    TClip moved;
    for (const auto& step : state_.clip) {
        // Steps are held by shared pointers that saved states may hold too. Each one is copied
        // before it is moved, or restoring a state would bring back a shifted clip.
        auto copy = std::make_shared<TClipStep>(*step);
        copy->path.Translate(d.x, d.y);
        moved.push_back(std::move(copy));
    }
    SetClip(std::move(moved));
}

// --- text ---------------------------------------------------------------------------------

void TDeviceContext::TextOut(const TTextCall& call) {
    // With ETO_GLYPH_INDEX the values are glyph numbers of a particular font and not characters,
    // so they cannot be drawn as text.
    if (inPath_ || call.text.empty() || (call.options & ETO_GLYPH_INDEX))
        return;
    const TLogFont& font = state_.font->font;
    const TPointF scale = AxisScales();
    TTextRun run;
    run.text = IsSymbolFace(font.face) ? MapSymbolPrivateUse(call.text) : call.text;
    const bool updateCp = (state_.textAlign & TA_UPDATECP) != 0;
    // With TA_UPDATECP the current position replaces the reference point of the call, and the
    // width of the drawn text moves it on at the end.
    const TPointF reference = updateCp ? state_.position : call.reference;
    run.origin = Map(reference);
    if (font.height == 0) {
        // The default height is that of the platform's system font.
        run.font.height = -16 * (mapping_.kind == TMetafileKind::Emf
                                     ? mapping_.dest.Height() / mapping_.bounds.Height()
                                     : 1.0);
    } else {
        // The sign is kept, because in a logical font a negative height means the character height
        // and a positive one the cell height.
        run.font.height = std::clamp(font.height * scale.y, -1.0e5, 1.0e5);
    }
    run.font.width = std::min(std::abs(font.width * scale.x), 1.0e5);
    run.font.face = font.face;
    run.font.weight = font.weight;
    run.font.italic = font.italic;
    run.font.underline = font.underline;
    run.font.strikeOut = font.strikeOut;
    // Escapement is given in tenths of a degree, so 900 becomes 90.
    run.font.angle = font.escapement / 10.0;
    if (state_.advancedGraphics) {
        const TAffine& t = Transform();
        // A world rotation turns clockwise on a surface with y down, while escapement counts
        // counter-clockwise, hence the subtraction. With m11 = 0.866 and m12 = 0.5 the text angle
        // drops by 30 degrees.
        run.font.angle -= std::atan2(t.m12, t.m11) * 180 / std::numbers::pi;
        // A negative m11 without rotation makes atan2 report 180 degrees. Adding 180 cancels that,
        // so a horizontal flip does not turn the text upside down.
        if (t.m11 < 0 && std::abs(t.m12) < 1e-12)
            run.font.angle += 180;
    }
    // TA_CENTER includes the bit of TA_RIGHT, so the masked value is compared as a whole; testing
    // single bits would mistake centred text for right-aligned. The vertical flags overlap in the
    // same way.
    const uint32_t h = state_.textAlign & TA_CENTER;
    run.hAlign = h == TA_CENTER  ? THorizontalAlign::Center
                 : h == TA_RIGHT ? THorizontalAlign::Right
                                 : THorizontalAlign::Left;
    const uint32_t v = state_.textAlign & TA_BASELINE;
    run.vAlign = v == TA_BASELINE ? TVerticalAlign::Baseline
                 : v == TA_BOTTOM ? TVerticalAlign::Bottom
                                  : TVerticalAlign::Top;
    run.color = state_.textColor;
    run.opaqueBackground = state_.bkOpaque;
    run.background = state_.bkColor;
    for (double d : call.dx)
        run.advances.push_back(std::clamp(d * scale.x, -1.0e5, 1.0e5));
    if (call.rect) {
        const TPointF a = Map({call.rect->left, call.rect->top});
        const TPointF b = Map({call.rect->right, call.rect->bottom});
        // The mapping may flip an axis, which would swap the mapped corners, so the edges are put
        // in order again.
        const TRectF r = Normalised({a.x, a.y, b.x, b.y});
        run.hasOpaqueRect = (call.options & ETO_OPAQUE) != 0;
        run.hasClipRect = (call.options & ETO_CLIPPED) != 0;
        run.opaqueRect = r;
        run.clipRect = r;
    }
    const double advance = painter_.DrawText(run);
    // The painter reports the advance in destination pixels, while the position is logical: 50
    // pixels at a scale of 2 move it by 25. The sign follows the direction of the x axis, and a
    // zero scale is excluded because it is the divisor.
    if (updateCp && scale.x > 0 && std::isfinite(advance))
        state_.position.x += (Transform().m11 < 0 ? -advance : advance) / scale.x;
}

// --- images ----------------------------------------------------------------------------------

void TDeviceContext::Blit(const TBlitCall& call) {
    if (inPath_)
        return;
    const TRectF& d = call.dest;
    TMetafilePainter::TImageDraw draw;
    draw.topLeft = Map({d.left, d.top});
    // right and bottom are added as signed sizes: with left 10 and right -5 the top right corner
    // lies at x = 5, to the left of the top left one, and the image comes out mirrored.
    draw.topRight = Map({d.left + d.right, d.top});
    draw.bottomLeft = Map({d.left, d.top + d.bottom});
    const bool hasSource = call.image.has_value() && !call.image->Empty();
    draw.op = BlitOpFromRop(call.rop, hasSource);
    // Operations that read no source pixels, and calls without a usable image, take this branch
    // and never reach the code that dereferences call.image.
    if (!hasSource || draw.op == TBlitOp::PatternCopy || draw.op == TBlitOp::PatternXor ||
        draw.op == TBlitOp::DestInvert || draw.op == TBlitOp::Blackness ||
        draw.op == TBlitOp::Whiteness) {
        if (draw.op == TBlitOp::Nop)
            return;
        // An operation that would need source pixels falls back to filling with the pattern when
        // there are none.
        if (!hasSource && draw.op != TBlitOp::PatternCopy && draw.op != TBlitOp::PatternXor &&
            draw.op != TBlitOp::DestInvert && draw.op != TBlitOp::Blackness &&
            draw.op != TBlitOp::Whiteness)
            draw.op = TBlitOp::PatternCopy;
        // A null brush has nothing to paint with. Inverting, blackness and whiteness do not stop
        // here, as this test covers only the two pattern operations.
        if ((draw.op == TBlitOp::PatternCopy || draw.op == TBlitOp::PatternXor) &&
            state_.brush->brush.style == BS_NULL)
            return;
        painter_.FillBlit(draw.topLeft, draw.topRight, draw.bottomLeft, draw.op,
                          BrushSpec(nullptr));
        return;
    }
    const TRgbaImage& image = *call.image;
    // The source rectangle is kept inside the image.
    TRectF s = Normalised(call.source);
    s.left = std::clamp(s.left, 0.0, double(image.width));
    s.right = std::clamp(s.right, 0.0, double(image.width));
    s.top = std::clamp(s.top, 0.0, double(image.height));
    s.bottom = std::clamp(s.bottom, 0.0, double(image.height));
    // A source rectangle that lies wholly outside the image collapses to zero size when clamped,
    // and nothing is drawn.
    if (s.Width() <= 0 || s.Height() <= 0)
        return;
    // This points into the caller's TBlitCall, so it is valid only while that object lives.
    draw.image = &image;
    draw.source = s;
    draw.alphaBlend = call.alphaBlend;
    draw.constantAlpha = call.constantAlpha;
    draw.smooth = state_.stretchMode == 4;
    painter_.DrawImage(draw);
}

} // namespace vantile::metafile
