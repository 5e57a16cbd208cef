// The device-independent drawing model between the metafile player and the
// surface it draws on: points and paths in destination pixels, colours, pens,
// brushes, images, clipping steps and text runs. Nothing here knows about Qt.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vantile::metafile {

enum class TMetafileKind { Wmf, Emf };

struct TPointF {
    double x = 0, y = 0;
    friend bool operator==(const TPointF&, const TPointF&) = default;
};

struct TRectF {
    double left = 0, top = 0, right = 0, bottom = 0;
    double Width() const { return right - left; }
    double Height() const { return bottom - top; }
    friend bool operator==(const TRectF&, const TRectF&) = default;
};

// x' = x m11 + y m21 + dx, y' = x m12 + y m22 + dy (the metafile's own XFORM order).
struct TAffine {
    double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;

    TPointF Map(TPointF p) const {
        return {p.x * m11 + p.y * m21 + dx, p.x * m12 + p.y * m22 + dy};
    }
    // Maps a vector: the linear part only.
    TPointF MapVector(TPointF v) const { return {v.x * m11 + v.y * m21, v.x * m12 + v.y * m22}; }
    double Determinant() const { return m11 * m22 - m12 * m21; }
    bool IsFinite() const;
    // This transform followed by next.
    TAffine Then(const TAffine& next) const;
};

// A colour as red, green, blue.
struct TColor {
    uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const TColor&, const TColor&) = default;
};
// A COLORREF: 0x00BBGGRR; palette-index forms read as their low bytes.
TColor ColorFromRef(uint32_t colorRef);

// A figure made of moves, straight lines and cubic Bezier curves.
class TPath {
public:
    enum class Verb : uint8_t { Move, Line, Cubic, Close };

    void MoveTo(TPointF p);
    void LineTo(TPointF p);
    void CubicTo(TPointF c1, TPointF c2, TPointF end);
    void Close();
    // Appends other's figures.
    void Append(const TPath& other);
    void Clear();
    bool Empty() const { return verbs_.empty(); }
    const std::vector<Verb>& Verbs() const { return verbs_; }
    // Points in verb order: one for Move and Line, three for Cubic, none for Close.
    const std::vector<TPointF>& Points() const { return points_; }
    void Translate(double dx, double dy);
    size_t PointCount() const { return points_.size(); }

private:
    std::vector<Verb> verbs_;
    std::vector<TPointF> points_;
};

enum class TFillRule { Alternate, Winding };

enum class TPenDash { Solid, Dash, Dot, DashDot, DashDotDot, User };
enum class TPenCap { Round, Square, Flat };
enum class TPenJoin { Round, Bevel, Miter };

// A pen ready to stroke in destination pixels.
struct TPenSpec {
    TColor color;
    double width = 1; // destination pixels; at least 1
    TPenDash dash = TPenDash::Solid;
    std::vector<double> pattern; // dash and gap lengths in destination pixels for User
    TPenCap cap = TPenCap::Round;
    TPenJoin join = TPenJoin::Round;
    double miterLimit = 10;
};

// An image as 0xAARRGGBB words, top row first.
struct TRgbaImage {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    bool hasAlpha = false; // the alpha bytes carry coverage (32-bit sources only)
    bool Empty() const { return width <= 0 || height <= 0; }
};

enum class THatch { Horizontal, Vertical, ForwardDiagonal, BackwardDiagonal, Cross, DiagonalCross };

struct TBrushSpec {
    enum class Kind { Solid, Hatched, Pattern } kind = Kind::Solid;
    TColor color;
    THatch hatch = THatch::Horizontal;
    std::shared_ptr<const TRgbaImage> pattern; // for Pattern
    // Hatch gaps are painted with this colour when opaque.
    bool opaqueBackground = false;
    TColor background{255, 255, 255};
};

// How a drawing combines with what is already there (the binary raster operations).
enum class TMix { Copy, Nop, Black, White, Invert, Xor, And, Or, NotCopy, NotXor };

// The ternary raster operations of the blits that have a sensible reading here.
enum class TBlitOp {
    SourceCopy,
    SourceOr,  // SRCPAINT
    SourceAnd, // SRCAND
    SourceXor, // SRCINVERT
    SourceAndNotDest,
    NotSourceCopy,
    NotSourceAndNotDest,
    NotSourceOrDest,
    PatternCopy,
    PatternXor,
    DestInvert,
    Blackness,
    Whiteness,
    Nop,
};

// One step of building the clip area: combine the current area with a path.
struct TClipStep {
    enum class Op { And, Or, Xor, Diff, Copy } op = Op::And;
    TPath path; // destination pixels
    TFillRule rule = TFillRule::Winding;
};
// The clip area: the whole surface combined step by step; empty means no clipping.
using TClip = std::vector<std::shared_ptr<const TClipStep>>;

// A font as the metafile describes it, sized in destination pixels.
struct TFontSpec {
    std::u16string face;
    double height = 0; // > 0: cell height (ascent + descent); < 0: character height
    double width = 0;  // average character width; 0: the font's own
    int weight = 400;
    bool italic = false, underline = false, strikeOut = false;
    double angle = 0; // degrees counter-clockwise on the surface
};

enum class THorizontalAlign { Left, Center, Right };
enum class TVerticalAlign { Top, Baseline, Bottom };

struct TTextRun {
    std::u16string text;
    TPointF origin; // reference point, destination pixels
    TFontSpec font;
    THorizontalAlign hAlign = THorizontalAlign::Left;
    TVerticalAlign vAlign = TVerticalAlign::Top;
    TColor color;
    bool opaqueBackground = false; // fill the text box with background first
    TColor background{255, 255, 255};
    // Advance of each character along the baseline in destination pixels; empty:
    // the font's own advances.
    std::vector<double> advances;
    // Rectangle painted with the background colour first (ETO_OPAQUE), and the
    // rectangle the text is clipped to (ETO_CLIPPED), both in destination pixels.
    bool hasOpaqueRect = false, hasClipRect = false;
    TRectF opaqueRect, clipRect;
};

} // namespace vantile::metafile
