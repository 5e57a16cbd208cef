/*
 * Keeps the drawing state of a metafile while it is played and translates it into what a painter
 * takes. A point passes through the world transform, then the page transform, which ends in the
 * destination rectangle; Transform() caches the product, so a change to the mapping must be
 * followed by Invalidate(). WMF and EMF share the state but differ in how the window, the viewport
 * and the frame are used. Objects are held by shared reference, both in the table and in the
 * state, so SaveDC() copies cheaply and a selected object outlives its slot. Text estimates and
 * paths are helpers beside this state.
 */
#include "metafile/DeviceContext.h"

#include "metafile/DeviceContextInternal.h"
#include "metafile/MetafilePlayer.h"

#include <algorithm>
#include <cmath>

namespace vantile::metafile {

using namespace detail;

namespace {

// Sets the style and colour only; width and the other fields keep the defaults of TGdiObject.
TObjectRef MakePen(uint32_t style, TColor color) {
    auto object = std::make_shared<TGdiObject>();
    object->kind = TGdiObject::Kind::Pen;
    object->pen.style = style;
    object->pen.color = color;
    return object;
}

TObjectRef MakeBrush(uint32_t style, TColor color) {
    auto object = std::make_shared<TGdiObject>();
    object->kind = TGdiObject::Kind::Brush;
    object->brush.style = style;
    object->brush.color = color;
    return object;
}

TObjectRef MakeFont(std::u16string face, int32_t height) {
    auto object = std::make_shared<TGdiObject>();
    object->kind = TGdiObject::Kind::Font;
    object->font.face = std::move(face);
    object->font.height = height;
    return object;
}

} // namespace

// A division by a zero extent or an overflow shows up as infinity or NaN in a coefficient;
// Transform() and SetWorldTransform() test for it here.
bool TAffine::IsFinite() const {
    return std::isfinite(m11) && std::isfinite(m12) && std::isfinite(m21) && std::isfinite(m22) &&
           std::isfinite(dx) && std::isfinite(dy);
}

// Applies this transform first and n second, so the order matters. Scaling by 2 and then shifting
// by 10 takes x = 3 to 16; shifting first and then scaling takes it to 26.
TAffine TAffine::Then(const TAffine& n) const {
    return {m11 * n.m11 + m12 * n.m21,      m11 * n.m12 + m12 * n.m22,
            m21 * n.m11 + m22 * n.m21,      m21 * n.m12 + m22 * n.m22,
            dx * n.m11 + dy * n.m21 + n.dx, dx * n.m12 + dy * n.m22 + n.dy};
}

// The lowest byte is the first component and the top byte is dropped: 0x00804020 gives {0x20,
// 0x40, 0x80}.
TColor ColorFromRef(uint32_t ref) {
    return {static_cast<uint8_t>(ref & 0xFF), static_cast<uint8_t>(ref >> 8 & 0xFF),
            static_cast<uint8_t>(ref >> 16 & 0xFF)};
}

// The table is built on the first call and its objects are shared from then on. The order of the
// entries is the handle numbering, so an entry must not be moved or removed.
TObjectRef StockObject(uint32_t handle) {
    static const TObjectRef stock[] = {
        MakeBrush(BS_SOLID, {255, 255, 255}), // WHITE_BRUSH
        MakeBrush(BS_SOLID, {192, 192, 192}), // LTGRAY_BRUSH
        MakeBrush(BS_SOLID, {128, 128, 128}), // GRAY_BRUSH
        MakeBrush(BS_SOLID, {64, 64, 64}),    // DKGRAY_BRUSH
        MakeBrush(BS_SOLID, {0, 0, 0}),       // BLACK_BRUSH
        MakeBrush(BS_NULL, {0, 0, 0}),        // NULL_BRUSH
        MakePen(0, {255, 255, 255}),          // WHITE_PEN
        MakePen(0, {0, 0, 0}),                // BLACK_PEN
        MakePen(PS_NULL, {0, 0, 0}),          // NULL_PEN
        nullptr,                              // 9 unused
        MakeFont(u"Courier New", 0),          // OEM_FIXED_FONT
        MakeFont(u"Courier New", 0),          // ANSI_FIXED_FONT
        MakeFont(u"Arial", 0),                // ANSI_VAR_FONT
        MakeFont(u"Arial", 0),                // SYSTEM_FONT
        MakeFont(u"Arial", 0),                // DEVICE_DEFAULT_FONT
        nullptr,                              // DEFAULT_PALETTE
        MakeFont(u"Courier New", 0),          // SYSTEM_FIXED_FONT
        MakeFont(u"Arial", 0),                // DEFAULT_GUI_FONT
        MakeBrush(BS_SOLID, {255, 255, 255}), // DC_BRUSH
        MakePen(0, {0, 0, 0}),                // DC_PEN
    };
    // The top bit marks a stock handle and the rest is the index: 0x80000005 is entry 5, the null
    // brush. A handle without that bit, or past the table, gives null, as do entries 9 and 15.
    const uint32_t index = handle & 0x7FFFFFFF;
    if ((handle & 0x80000000) == 0 || index >= std::size(stock))
        return nullptr;
    return stock[index];
}

// Only bits 16 to 23 choose the operation: 0x00CC0020 is read as 0xCC. The low word is ignored.
TBlitOp BlitOpFromRop(uint32_t rop, bool hasSource) {
    switch (rop >> 16 & 0xFF) {
    case 0xCC:
        // Without a source bitmap there is nothing to copy, so the brush is painted instead.
        return hasSource ? TBlitOp::SourceCopy : TBlitOp::PatternCopy;
    case 0xEE:
        return TBlitOp::SourceOr;
    case 0x88:
        return TBlitOp::SourceAnd;
    case 0x66:
        return TBlitOp::SourceXor;
    case 0x44:
        return TBlitOp::SourceAndNotDest;
    case 0x33:
        return TBlitOp::NotSourceCopy;
    case 0x11:
        return TBlitOp::NotSourceAndNotDest;
    case 0xBB:
        return TBlitOp::NotSourceOrDest;
    case 0xF0:
        return TBlitOp::PatternCopy;
    case 0x5A:
        return TBlitOp::PatternXor;
    case 0x55:
        return TBlitOp::DestInvert;
    case 0x00:
        return TBlitOp::Blackness;
    case 0xFF:
        return TBlitOp::Whiteness;
    case 0xAA:
        return TBlitOp::Nop;
    default:
        // An operation without a case of its own is approximated by a plain copy of the source, or
        // of the brush when there is no source.
        return hasSource ? TBlitOp::SourceCopy : TBlitOp::PatternCopy;
    }
}

namespace {

// Guesses a text's extent from the font height, without opening a font. For a height of -20 and
// four characters the advance is 20 * 0.5 * 4 = 40, the cell 25, the ascent 20 and the descent 5.
class TEstimatedTextMeasure final : public TTextMeasure {
public:
    TTextExtent Measure(const TTextRun& run) const override {
        const double height = std::abs(run.font.height);
        TTextExtent extent;
        if (!run.advances.empty()) {
            // Advances that come with the run are exact, so their sum replaces the guess.
            for (double a : run.advances)
                extent.advance += a;
        } else {
            extent.advance = height * 0.5 * static_cast<double>(run.text.size());
        }
        // A positive height is the cell, a negative one the em, about four
        // fifths of the cell in common fonts.
        const double cell = run.font.height > 0 ? height : height * 1.25;
        extent.ascent = cell * 0.8;
        extent.descent = cell * 0.2;
        return extent;
    }
};

} // namespace

const TTextMeasure& EstimatedTextMeasure() {
    static const TEstimatedTextMeasure measure;
    return measure;
}

// Gives the offset of the text's left end and baseline from its reference point, with y growing
// downwards. With an advance of 40, centring gives x = -20; with an ascent of 20, top alignment
// puts the baseline at 20. Left and baseline alignment keep the defaults of TTextPlacement.
TTextPlacement PlaceText(const TTextRun& run, const TTextExtent& extent) {
    TTextPlacement at;
    if (run.hAlign == THorizontalAlign::Center)
        at.x = -extent.advance / 2;
    else if (run.hAlign == THorizontalAlign::Right)
        at.x = -extent.advance;
    if (run.vAlign == TVerticalAlign::Top)
        at.baseline = extent.ascent;
    else if (run.vAlign == TVerticalAlign::Bottom)
        at.baseline = -extent.descent;
    return at;
}

double TNullPainter::DrawText(const TTextRun& run) {
    // Nothing is painted, but a caller that relies on the returned advance still gets a plausible
    // one.
    return EstimatedTextMeasure().Measure(run).advance;
}

// --- TPath -------------------------------------------------------------------

void TPath::MoveTo(TPointF p) {
    // Verbs and points are two lists read in step: a move or a line owns one point, a cubic three
    // and a close none. Each method must extend both accordingly. Points are clamped before they
    // are stored.
    verbs_.push_back(Verb::Move);
    points_.push_back(ClampPoint(p));
}
void TPath::LineTo(TPointF p) {
    // A path must begin with a move, so a line that comes first starts its figure at its own end
    // point and has no length.
    if (verbs_.empty())
        MoveTo(p);
    verbs_.push_back(Verb::Line);
    points_.push_back(ClampPoint(p));
}
void TPath::CubicTo(TPointF c1, TPointF c2, TPointF end) {
    // With no current point, the curve starts at its first control point.
    if (verbs_.empty())
        MoveTo(c1);
    verbs_.push_back(Verb::Cubic);
    points_.push_back(ClampPoint(c1));
    points_.push_back(ClampPoint(c2));
    points_.push_back(ClampPoint(end));
}
void TPath::Close() {
    // Closing an empty path, or closing twice in a row, adds nothing.
    if (!verbs_.empty() && verbs_.back() != Verb::Close)
        verbs_.push_back(Verb::Close);
}
void TPath::Append(const TPath& other) {
    // Both lists grow together to stay in step. The other path's points were clamped when they
    // were stored.
    verbs_.insert(verbs_.end(), other.verbs_.begin(), other.verbs_.end());
    points_.insert(points_.end(), other.points_.begin(), other.points_.end());
}
void TPath::Clear() {
    verbs_.clear();
    points_.clear();
}
void TPath::Translate(double dx, double dy) {
    // The shift can push a point out of range again, hence the second clamp.
    for (TPointF& p : points_)
        p = ClampPoint({p.x + dx, p.y + dy});
}

// --- TDeviceContext: mapping ---------------------------------------------------

TDeviceContext::TDeviceContext(TMetafilePainter& painter, const TMapping& mapping,
                               size_t objectSlots)
    : painter_(painter), mapping_(mapping),
      objects_(std::min<size_t>(objectSlots, kMaxObjectSlots)) {
    // The state starts with a pen, a brush and a font, and SelectObject() never puts null in their
    // place. Stroking(), Filling() and PenSpec() dereference them without a test.
    state_.pen = MakePen(0, {0, 0, 0});
    state_.brush = MakeBrush(BS_SOLID, {255, 255, 255});
    state_.font = MakeFont(u"Arial", 0);
    if (mapping_.kind == TMetafileKind::Wmf) {
        // A metafile's window starts as its own bounds, mapped onto the destination.
        state_.mapMode = MM_ANISOTROPIC;
        state_.windowOrg = {mapping_.bounds.left, mapping_.bounds.top};
        state_.windowExt = {mapping_.bounds.Width(), mapping_.bounds.Height()};
    }
}

// Maps page units to the destination. For a WMF with window origin 100 and extent 200 on a
// destination from 0 to 400, sx is 2 and the offset -200, so x = 100 lands on 0 and x = 300 on
// 400.
TAffine TDeviceContext::PageTransform() const {
    const TDcState& s = state_;
    if (mapping_.kind == TMetafileKind::Wmf) {
        // The window is mapped onto the destination: the viewport is the surface.
        double sx = mapping_.dest.Width() / s.windowExt.x;
        double sy = mapping_.dest.Height() / s.windowExt.y;
        if (s.mapMode == MM_ISOTROPIC) {
            // Both axes take the smaller scale, so the picture fits without distortion, while
            // copysign keeps a mirrored axis mirrored: 2 and -3 become 2 and -2.
            const double m = std::min(std::abs(sx), std::abs(sy));
            sx = std::copysign(m, sx);
            sy = std::copysign(m, sy);
        }
        return {sx,
                0,
                0,
                sy,
                mapping_.dest.left - s.windowOrg.x * sx,
                mapping_.dest.top - s.windowOrg.y * sy};
    }
    double sx = 1, sy = 1;
    const double mmX = mapping_.devicePixelsPerMmX, mmY = mapping_.devicePixelsPerMmY;
    // The fixed modes give a unit's length in millimetres times the device pixels per millimetre:
    // a hundredth of an inch is 0.254 mm, a twip 25.4 / 1440 mm. Their y axis points up, hence the
    // negative sy.
    switch (s.mapMode) {
    case MM_LOMETRIC:
        sx = 0.1 * mmX;
        sy = -0.1 * mmY;
        break;
    case MM_HIMETRIC:
        sx = 0.01 * mmX;
        sy = -0.01 * mmY;
        break;
    case MM_LOENGLISH:
        sx = 0.254 * mmX;
        sy = -0.254 * mmY;
        break;
    case MM_HIENGLISH:
        sx = 0.0254 * mmX;
        sy = -0.0254 * mmY;
        break;
    case MM_TWIPS:
        sx = 25.4 / 1440 * mmX;
        sy = -25.4 / 1440 * mmY;
        break;
    case MM_ISOTROPIC:
    case MM_ANISOTROPIC:
        // The setters refuse a zero extent, so they never leave a zero divisor here.
        sx = s.viewportExt.x / s.windowExt.x;
        sy = s.viewportExt.y / s.windowExt.y;
        if (s.mapMode == MM_ISOTROPIC) {
            const double m = std::min(std::abs(sx), std::abs(sy));
            sx = std::copysign(m, sx);
            sy = std::copysign(m, sy);
        }
        break;
    // MM_TEXT ends here: one unit is one device pixel and y points down.
    default:
        break;
    }
    // The window origin lands on the viewport origin, in device pixels.
    const TAffine page{
        sx, 0, 0, sy, s.viewportOrg.x - s.windowOrg.x * sx, s.viewportOrg.y - s.windowOrg.y * sy};
    // The frame, in reference-device pixels, fills the destination.
    const TRectF& f = mapping_.bounds;
    // For a frame from 50 to 250 and a destination from 0 to 400, fx is 2 and device x = 150 goes
    // to 200.
    const double fx = mapping_.dest.Width() / f.Width(), fy = mapping_.dest.Height() / f.Height();
    const TAffine toDest{
        fx, 0, 0, fy, mapping_.dest.left - f.left * fx, mapping_.dest.top - f.top * fy};
    return page.Then(toDest);
}

const TAffine& TDeviceContext::Transform() {
    // The world transform comes before the page transform. A product that is not finite, for
    // instance from a frame of zero width, is replaced by the identity so that no NaN reaches the
    // painter.
    if (!transformValid_) {
        transform_ = state_.world.Then(PageTransform());
        if (!transform_.IsFinite())
            transform_ = TAffine{};
        transformValid_ = true;
    }
    return transform_;
}

TPointF TDeviceContext::Map(TPointF p) {
    return ClampPoint(Transform().Map(p));
}

TPointF TDeviceContext::MapDevice(TPointF p) const {
    // Takes a point already in device units, so the world and page transforms are skipped and only
    // the step from frame to destination remains. A WMF's page transform ends in destination
    // units, so nothing is left to do.
    if (mapping_.kind == TMetafileKind::Wmf)
        return p;
    const TRectF& f = mapping_.bounds;
    return ClampPoint({mapping_.dest.left + (p.x - f.left) * mapping_.dest.Width() / f.Width(),
                       mapping_.dest.top + (p.y - f.top) * mapping_.dest.Height() / f.Height()});
}

void TDeviceContext::SetMapMode(int mode) {
    // An unknown mode leaves the current one in force.
    if (mode < MM_TEXT || mode > MM_ANISOTROPIC)
        return;
    if (mapping_.kind == TMetafileKind::Wmf) {
        // A WMF's units are those of its window whatever the mode says; only the
        // isotropic mode's kept proportions matter here.
        state_.mapMode = mode == MM_ISOTROPIC ? MM_ISOTROPIC : MM_ANISOTROPIC;
    } else {
        state_.mapMode = mode;
        // PageTransform() does not read the extents in the fixed modes. Resetting them to 1 makes
        // a later change to a scaling mode start at one to one.
        if (mode != MM_ISOTROPIC && mode != MM_ANISOTROPIC) {
            state_.windowExt = {1, 1};
            state_.viewportExt = {1, 1};
        }
    }
    Invalidate();
}

void TDeviceContext::SetWindowOrg(TPointF p) {
    state_.windowOrg = p;
    Invalidate();
}
void TDeviceContext::SetWindowExt(TPointF e) {
    // Extents are ignored in the fixed modes, and a zero extent is refused.
    if (e.x == 0 || e.y == 0 || !std::isfinite(e.x) || !std::isfinite(e.y))
        return;
    // A WMF takes the extent in either of its modes, since the window defines its units.
    if (mapping_.kind == TMetafileKind::Emf && state_.mapMode != MM_ISOTROPIC &&
        state_.mapMode != MM_ANISOTROPIC)
        return;
    state_.windowExt = e;
    Invalidate();
}
void TDeviceContext::SetViewportOrg(TPointF p) {
    state_.viewportOrg = p;
    Invalidate();
}
void TDeviceContext::SetViewportExt(TPointF e) {
    if (e.x == 0 || e.y == 0 || !std::isfinite(e.x) || !std::isfinite(e.y))
        return;
    if (state_.mapMode != MM_ISOTROPIC && state_.mapMode != MM_ANISOTROPIC)
        return;
    // For a WMF this is stored without effect: PageTransform() uses the destination as its
    // viewport.
    state_.viewportExt = e;
    Invalidate();
}
void TDeviceContext::OffsetWindowOrg(TPointF d) {
    SetWindowOrg({state_.windowOrg.x + d.x, state_.windowOrg.y + d.y});
}
void TDeviceContext::OffsetViewportOrg(TPointF d) {
    SetViewportOrg({state_.viewportOrg.x + d.x, state_.viewportOrg.y + d.y});
}
void TDeviceContext::ScaleWindowExt(double xNum, double xDenom, double yNum, double yDenom) {
    if (xDenom == 0 || yDenom == 0)
        return;
    // Passes through the checks of SetWindowExt(), so a zero numerator is refused like a zero
    // extent. An extent of 200 scaled by 1/2 becomes 100.
    SetWindowExt({state_.windowExt.x * xNum / xDenom, state_.windowExt.y * yNum / yDenom});
}
void TDeviceContext::ScaleViewportExt(double xNum, double xDenom, double yNum, double yDenom) {
    if (xDenom == 0 || yDenom == 0)
        return;
    SetViewportExt({state_.viewportExt.x * xNum / xDenom, state_.viewportExt.y * yNum / yDenom});
}

// Finite coefficients can still overflow in the determinant, so that is tested as well. A refused
// transform leaves the previous one in place.
void TDeviceContext::SetWorldTransform(const TAffine& t) {
    // A transform that cannot be inverted is refused, as the platform does.
    if (!t.IsFinite() || t.Determinant() == 0 || !std::isfinite(t.Determinant()))
        return;
    state_.world = t;
    Invalidate();
}

void TDeviceContext::ModifyWorldTransform(const TAffine& t, uint32_t mode) {
    // Mode 1 resets, 2 applies t before the current world transform, 3 after it, and 4 replaces
    // it. With a world shift of 10 and t scaling by 2, x = 3 goes to 16 in mode 2 and to 26 in
    // mode 3. A product that cannot be inverted is refused by SetWorldTransform().
    switch (mode) {
    case 1:
        state_.world = TAffine{};
        Invalidate();
        break;
    case 2:
        SetWorldTransform(t.Then(state_.world));
        break;
    case 3:
        SetWorldTransform(state_.world.Then(t));
        break;
    case 4:
        SetWorldTransform(t);
        break;
    default:
        break;
    }
}

double TDeviceContext::LinearScale() {
    // The determinant is the factor by which areas grow; its root is one scale for lengths such as
    // pen widths, unaffected by rotation. Scales of 2 and 8 give 4.
    return std::sqrt(std::abs(Transform().Determinant()));
}

TPointF TDeviceContext::AxisScales() {
    // Measures each axis by the length of its mapped unit vector, so unequal scales stay apart: 2
    // and 8 give {2, 8}, where LinearScale() gives 4.
    const TAffine& t = Transform();
    const TPointF x = t.MapVector({1, 0}), y = t.MapVector({0, 1});
    return {std::hypot(x.x, x.y), std::hypot(y.x, y.y)};
}

void TDeviceContext::SaveDC() {
    // At the limit a further save is dropped, which bounds the memory a metafile can claim.
    if (saved_.size() < kMaxSavedStates)
        saved_.push_back(state_);
}

void TDeviceContext::RestoreDC(int which) {
    // Negative: relative to the latest save; positive: the save's level.
    size_t level;
    // With three saves, -1 and 3 both give level 2, the latest, and 1 gives level 0. Zero and
    // levels that do not exist are ignored. The widening to 64 bits lets the lowest int be negated
    // without overflow.
    if (which < 0) {
        if (static_cast<size_t>(-static_cast<int64_t>(which)) > saved_.size())
            return;
        level = saved_.size() - static_cast<size_t>(-static_cast<int64_t>(which));
    } else {
        if (which == 0 || static_cast<size_t>(which) > saved_.size())
            return;
        level = static_cast<size_t>(which) - 1;
    }
    // Compared before the state is overwritten, since the old clip is gone afterwards.
    const bool clipChanged = saved_[level].clip != state_.clip;
    state_ = saved_[level];
    // Drops the restored level and the saves above it, so a level can be restored once only.
    saved_.resize(level);
    Invalidate();
    // The painter holds a clip of its own and must be told when the restored one differs.
    if (clipChanged)
        painter_.SetClip(state_.clip);
}

// --- objects ---------------------------------------------------------------------

void TDeviceContext::CreateObject(TGdiObject object) {
    // A WMF object takes the lowest free slot of its table.
    for (TObjectRef& slot : objects_)
        if (!slot) {
            slot = std::make_shared<const TGdiObject>(std::move(object));
            return;
        }
    // With no free slot the table grows by one, up to its limit; beyond that the object is
    // dropped.
    if (objects_.size() < kMaxObjectSlots)
        objects_.push_back(std::make_shared<const TGdiObject>(std::move(object)));
}

void TDeviceContext::CreateObjectAt(uint32_t index, TGdiObject object) {
    // The index comes from the caller, so it is bounded before the table is resized to fit it.
    // Slots skipped by the resize are empty, and an object already at the index is replaced.
    if (index >= kMaxObjectSlots)
        return;
    if (index >= objects_.size())
        objects_.resize(index + 1);
    objects_[index] = std::make_shared<const TGdiObject>(std::move(object));
}

const TGdiObject* TDeviceContext::ObjectAt(uint32_t index) const {
    // An index past the table and an empty slot both give null.
    return index < objects_.size() ? objects_[index].get() : nullptr;
}

void TDeviceContext::SelectObject(uint32_t index) {
    // A plain index lacks the stock bit, so it gives null here and is looked up in the table. If
    // both fail, the selection stays as it was.
    TObjectRef object = StockObject(index);
    if (!object && index < objects_.size())
        object = objects_[index];
    if (!object)
        return;
    switch (object->kind) {
    case TGdiObject::Kind::Pen:
        state_.pen = object;
        break;
    case TGdiObject::Kind::Brush:
        state_.brush = object;
        break;
    case TGdiObject::Kind::Font:
        state_.font = object;
        break;
    case TGdiObject::Kind::Region:
        // A region does not replace a drawing object; it goes to the clip.
        SelectClipRegion(object->region, 5, true);
        break;
    default:
        break;
    }
}

// Empties the slot without shrinking the table: other indexes stay valid and CreateObject() can
// use this one again.
void TDeviceContext::DeleteObject(uint32_t index) {
    // The state keeps its own reference to a selected object.
    if (index < objects_.size())
        objects_[index].reset();
}

// --- pens, brushes, mixes ------------------------------------------------------------

bool TDeviceContext::Stroking() const {
    // Mix 11 leaves the destination unchanged (see Mix()), so outlines are skipped as with a null
    // pen.
    return (state_.pen->pen.style & PS_STYLE_MASK) != PS_NULL && state_.rop2 != 11;
}

bool TDeviceContext::Filling() const {
    return state_.brush->brush.style != BS_NULL && state_.rop2 != 11;
}

TPenSpec TDeviceContext::PenSpec() {
    const TLogPen& pen = state_.pen->pen;
    TPenSpec style;
    style.color = pen.color;
    const bool geometric = (pen.style & PS_GEOMETRIC) != 0;
    // A width of 0 or less means one destination unit at whatever scale. Other widths are scaled
    // but never fall below 1: a width of 3 gives 12 at scale 4 and 1 at scale 0.1.
    style.width = pen.width <= 0 ? 1 : std::clamp(pen.width * LinearScale(), 1.0, 1.0e5);
    // A wide pen of the plain kind draws round ends and joins and no dashes.
    const bool dashesAllowed = geometric || style.width <= 1.5;
    switch (pen.style & PS_STYLE_MASK) {
    case 1:
        style.dash = TPenDash::Dash;
        break;
    case 2:
        style.dash = TPenDash::Dot;
        break;
    case 3:
        style.dash = TPenDash::DashDot;
        break;
    case 4:
        style.dash = TPenDash::DashDotDot;
        break;
    case 7:
        // The pattern's lengths are scaled like the width, with a floor of 0.5 so that none
        // vanishes.
        style.dash = TPenDash::User;
        for (double d : pen.userStyle)
            style.pattern.push_back(std::clamp(d * LinearScale(), 0.5, 1.0e5));
        // One length alone cannot alternate dash and gap.
        if (style.pattern.size() < 2)
            style.dash = TPenDash::Solid;
        break;
    default:
        break;
    }
    if (!dashesAllowed)
        style.dash = TPenDash::Solid;
    if (geometric) {
        // Only geometric pens choose their ends and joins; other pens keep the defaults of
        // TPenSpec.
        const uint32_t cap = pen.style & PS_ENDCAP_MASK, join = pen.style & PS_JOIN_MASK;
        style.cap = cap == 0x100 ? TPenCap::Square : cap == 0x200 ? TPenCap::Flat : TPenCap::Round;
        style.join = join == 0x1000   ? TPenJoin::Bevel
                     : join == 0x2000 ? TPenJoin::Miter
                                      : TPenJoin::Round;
    }
    style.miterLimit = state_.miterLimit;
    return style;
}

TBrushSpec TDeviceContext::BrushSpec(const TGdiObject* object) const {
    // Null stands for the selected brush; otherwise the given object's brush is used and the
    // selection is left alone.
    const TLogBrush& brush = object ? object->brush : state_.brush->brush;
    TBrushSpec style;
    style.color = brush.color;
    style.opaqueBackground = state_.bkOpaque;
    style.background = state_.bkColor;
    if (brush.style == BS_HATCHED) {
        style.kind = TBrushSpec::Kind::Hatched;
        // Hatch numbers above 5 are taken as 5 before the cast.
        style.hatch = static_cast<THatch>(std::min<uint32_t>(brush.hatch, 5));
    } else if ((brush.style == BS_PATTERN || brush.style == BS_DIBPATTERN ||
                brush.style == BS_DIBPATTERNPT) &&
               brush.pattern && !brush.pattern->Empty()) {
        // A pattern brush whose bitmap is absent or empty does not get here; it keeps the default
        // kind and its colour.
        style.kind = TBrushSpec::Kind::Pattern;
        style.pattern = brush.pattern;
    }
    return style;
}

TMix TDeviceContext::Mix() const {
    // Mixes without a case, such as 2, are drawn as a plain copy, as is 13, the ordinary copy
    // mode.
    switch (state_.rop2) {
    case 1:
        return TMix::Black;
    case 4:
        return TMix::NotCopy;
    case 6:
        return TMix::Invert;
    case 7:
        return TMix::Xor;
    case 9:
        return TMix::And;
    case 10:
        return TMix::NotXor;
    case 11:
        return TMix::Nop;
    case 15:
        return TMix::Or;
    case 16:
        return TMix::White;
    default:
        return TMix::Copy;
    }
}

} // namespace vantile::metafile
