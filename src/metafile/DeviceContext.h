// The drawing state that metafile records change and draw with, as the
// platform's device context keeps it: mapping of logical units, selected
// objects, colours and modes, the current position, the path being built, the
// clip area and the stack of saved states. Drawing calls turn into painter calls
// in destination pixels.
#pragma once

#include "metafile/MetafilePainter.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vantile::metafile {

struct TLogPen {
    uint32_t style = 0; // PS_* with end cap, join and type bits
    double width = 0;   // logical units; 0 draws one pixel wide
    TColor color;
    std::vector<double> userStyle; // PS_USERSTYLE dash and gap lengths, logical units
};

// Pen styles: the style in the low bits, then the end cap, the join and the type.
inline constexpr uint32_t PS_STYLE_MASK = 0x0F;
inline constexpr uint32_t PS_NULL = 5;
inline constexpr uint32_t PS_ENDCAP_MASK = 0x0F00;
inline constexpr uint32_t PS_JOIN_MASK = 0xF000;
inline constexpr uint32_t PS_GEOMETRIC = 0x10000;

// Brush styles.
inline constexpr uint32_t BS_SOLID = 0;
inline constexpr uint32_t BS_NULL = 1;
inline constexpr uint32_t BS_HATCHED = 2;
inline constexpr uint32_t BS_PATTERN = 3;
inline constexpr uint32_t BS_DIBPATTERN = 5;
inline constexpr uint32_t BS_DIBPATTERNPT = 6;

struct TLogBrush {
    uint32_t style = 0; // BS_SOLID, BS_NULL, BS_HATCHED, BS_PATTERN, BS_DIBPATTERN...
    TColor color;
    uint32_t hatch = 0;
    std::shared_ptr<const TRgbaImage> pattern;
};

struct TLogFont {
    int32_t height = 0, width = 0, escapement = 0, orientation = 0, weight = 400;
    bool italic = false, underline = false, strikeOut = false;
    uint8_t charset = 0;
    std::u16string face;
};

// A GDI object of the metafile's object table.
struct TGdiObject {
    enum class Kind { Pen, Brush, Font, Region, Other } kind = Kind::Other;
    TLogPen pen;
    TLogBrush brush;
    TLogFont font;
    std::vector<TRectF> region; // rectangles of a region, logical units
};
using TObjectRef = std::shared_ptr<const TGdiObject>;

// Where a metafile's logical units go.
struct TMapping {
    TMetafileKind kind = TMetafileKind::Wmf;
    TRectF dest;   // destination pixels
    TRectF bounds; // WMF: default window; EMF: frame in reference-device pixels
    double devicePixelsPerMmX = 96 / 25.4, devicePixelsPerMmY = 96 / 25.4; // EMF reference device
};

enum TMapMode : int {
    MM_TEXT = 1,
    MM_LOMETRIC = 2,
    MM_HIMETRIC = 3,
    MM_LOENGLISH = 4,
    MM_HIENGLISH = 5,
    MM_TWIPS = 6,
    MM_ISOTROPIC = 7,
    MM_ANISOTROPIC = 8,
};

enum class TArcKind { Arc, Chord, Pie, ArcTo };

struct TDcState {
    int mapMode = MM_TEXT;
    TPointF windowOrg{0, 0}, windowExt{1, 1}, viewportOrg{0, 0}, viewportExt{1, 1};
    TAffine world;
    bool advancedGraphics = false;
    TObjectRef pen, brush, font;
    TColor textColor{0, 0, 0}, bkColor{255, 255, 255};
    bool bkOpaque = true;
    TFillRule polyFill = TFillRule::Alternate;
    int rop2 = 13; // R2_COPYPEN
    uint32_t textAlign = 0;
    TPointF position; // logical units
    bool arcClockwise = false;
    int stretchMode = 1;
    double miterLimit = 10;
    TClip clip;
};

class TDeviceContext {
public:
    TDeviceContext(TMetafilePainter& painter, const TMapping& mapping, size_t objectSlots);

    TDcState& State() { return state_; }
    const TDcState& State() const { return state_; }

    // --- mapping -----------------------------------------------------------
    void SetMapMode(int mode);
    void SetWindowOrg(TPointF p);
    void SetWindowExt(TPointF e);
    void SetViewportOrg(TPointF p);
    void SetViewportExt(TPointF e);
    void OffsetWindowOrg(TPointF d);
    void OffsetViewportOrg(TPointF d);
    void ScaleWindowExt(double xNum, double xDenom, double yNum, double yDenom);
    void ScaleViewportExt(double xNum, double xDenom, double yNum, double yDenom);
    void SetWorldTransform(const TAffine& transform);
    // 1 identity, 2 left multiply, 3 right multiply, 4 set.
    void ModifyWorldTransform(const TAffine& transform, uint32_t mode);
    // Logical units to destination pixels.
    TPointF Map(TPointF logical);
    const TAffine& Transform();
    // The reference device's pixels to destination pixels (EMF regions).
    TPointF MapDevice(TPointF device) const;

    void SaveDC();
    void RestoreDC(int which);

    // --- objects -------------------------------------------------------------
    // WMF: the lowest free slot; EMF: the slot the record names.
    void CreateObject(TGdiObject object);
    void CreateObjectAt(uint32_t index, TGdiObject object);
    void SelectObject(uint32_t index);
    void DeleteObject(uint32_t index);
    const TGdiObject* ObjectAt(uint32_t index) const;

    // --- drawing -------------------------------------------------------------
    void MoveTo(TPointF p);
    void LineTo(TPointF p);
    void Polyline(std::span<const TPointF> points);
    void PolylineTo(std::span<const TPointF> points);
    void PolyBezier(std::span<const TPointF> points);
    void PolyBezierTo(std::span<const TPointF> points);
    void PolyDraw(std::span<const TPointF> points, std::span<const uint8_t> types);
    void Polygon(std::span<const TPointF> points);
    // counts split points into figures (checked by the caller).
    void PolyPolygon(std::span<const TPointF> points, std::span<const uint32_t> counts);
    void PolyPolyline(std::span<const TPointF> points, std::span<const uint32_t> counts);
    void Rectangle(TRectF box);
    void RoundRect(TRectF box, TPointF corner);
    void Ellipse(TRectF box);
    void ArcShape(TArcKind kind, TRectF box, TPointF start, TPointF end);
    void AngleArc(TPointF center, double radius, double startDegrees, double sweepDegrees);
    void SetPixel(TPointF p, TColor color);
    // Fills with a brush object, or frames with it, the rectangles of a region.
    void FillRegion(const std::vector<TRectF>& rects, const TGdiObject* brush, bool logical);
    void InvertRegion(const std::vector<TRectF>& rects, bool logical);

    // --- paths ---------------------------------------------------------------
    void BeginPath();
    void EndPath();
    void AbortPath();
    void CloseFigure();
    void FillPath();
    void StrokePath();
    void StrokeAndFillPath();
    void SelectClipPath(uint32_t mode);

    // --- clipping --------------------------------------------------------------
    void IntersectClipRect(TRectF box);
    void ExcludeClipRect(TRectF box);
    // rects in logical units, or in reference-device pixels when logical is false;
    // mode: 1 and, 2 or, 3 xor, 4 diff, 5 copy. No rectangles with copy removes the clip.
    void SelectClipRegion(const std::vector<TRectF>& rects, uint32_t mode, bool logical);
    void OffsetClip(TPointF logicalOffset);

    // --- text ------------------------------------------------------------------
    struct TTextCall {
        TPointF reference; // logical units
        std::u16string text;
        uint32_t options = 0; // ETO_OPAQUE, ETO_CLIPPED...
        std::optional<TRectF> rect;
        std::vector<double> dx; // logical units, one per character
    };
    void TextOut(const TTextCall& call);

    // --- images ----------------------------------------------------------------
    struct TBlitCall {
        TRectF dest; // logical units: left, top, and the signed width and height as right, bottom
        std::optional<TRgbaImage> image;
        TRectF source; // source pixels, top row first
        uint32_t rop = 0x00CC0020;
        bool alphaBlend = false;
        uint8_t constantAlpha = 255;
    };
    void Blit(const TBlitCall& call);

private:
    void Invalidate() { transformValid_ = false; }
    TAffine PageTransform() const;
    double LinearScale();
    TPointF AxisScales();
    bool Stroking() const;
    bool Filling() const;
    TPenSpec PenSpec();
    TBrushSpec BrushSpec(const TGdiObject* brush) const;
    TMix Mix() const;
    TPath MapFigure(std::span<const TPointF> points, bool close);
    // One figure of counts[i] points after another, as far as points reach;
    // figures of fewer than two points are left out.
    TPath FiguresPath(std::span<const TPointF> points, std::span<const uint32_t> counts,
                      bool closed);
    void Draw(const TPath& path, bool fill, bool stroke);
    void AddToPathOrDraw(const TPath& path, bool fill, bool stroke);
    void SetClip(TClip clip);
    void AddClipStep(TClipStep::Op op, TPath path, TFillRule rule);
    TPath RectPath(TRectF box);
    TPath EllipseFigure(TRectF box);
    // Appends the arc from start to end radial of box's ellipse to path, logical
    // input, destination output; returns the arc's end point in logical units.
    TPointF AppendArc(TPath& path, TRectF box, TPointF start, TPointF end, bool connect);
    bool ArcCounterClockwiseInLogical();

    TMetafilePainter& painter_;
    TMapping mapping_;
    TDcState state_;
    std::vector<TDcState> saved_;
    std::vector<TObjectRef> objects_;
    TObjectRef stockWhiteBrush_, stockBlackPen_, stockFont_;
    bool transformValid_ = false;
    TAffine transform_;
    bool inPath_ = false;
    TPath path_; // destination pixels
};

// A stock object (an EMF handle with the top bit set), or null for an unknown one.
TObjectRef StockObject(uint32_t handle);
TBlitOp BlitOpFromRop(uint32_t rop, bool hasSource);

} // namespace vantile::metafile
