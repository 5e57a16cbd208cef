// EMF records: 32-bit little-endian fields, offsets counted from the record's start.
#include "metafile/Dib.h"
#include "metafile/RecordPlayers.h"
#include "metafile/RecordReader.h"
#include "metafile/TextEncoding.h"

#include <algorithm>
#include <vector>

namespace vantile::metafile {

namespace {

// Record type numbers as EMF files store them. The 16-bit types 85 to 89 run in the same order as
// 2 to 6, and the arithmetic in PolyRecord depends on that.
enum : uint32_t {
    EMR_POLYBEZIER = 2,
    EMR_POLYGON = 3,
    EMR_POLYLINE = 4,
    EMR_POLYBEZIERTO = 5,
    EMR_POLYLINETO = 6,
    EMR_POLYPOLYLINE = 7,
    EMR_POLYPOLYGON = 8,
    EMR_SETWINDOWEXTEX = 9,
    EMR_SETWINDOWORGEX = 10,
    EMR_SETVIEWPORTEXTEX = 11,
    EMR_SETVIEWPORTORGEX = 12,
    EMR_SETPIXELV = 15,
    EMR_SETMAPMODE = 17,
    EMR_SETBKMODE = 18,
    EMR_SETPOLYFILLMODE = 19,
    EMR_SETROP2 = 20,
    EMR_SETSTRETCHBLTMODE = 21,
    EMR_SETTEXTALIGN = 22,
    EMR_SETTEXTCOLOR = 24,
    EMR_SETBKCOLOR = 25,
    EMR_OFFSETCLIPRGN = 26,
    EMR_MOVETOEX = 27,
    EMR_EXCLUDECLIPRECT = 29,
    EMR_INTERSECTCLIPRECT = 30,
    EMR_SCALEVIEWPORTEXTEX = 31,
    EMR_SCALEWINDOWEXTEX = 32,
    EMR_SAVEDC = 33,
    EMR_RESTOREDC = 34,
    EMR_SETWORLDTRANSFORM = 35,
    EMR_MODIFYWORLDTRANSFORM = 36,
    EMR_SELECTOBJECT = 37,
    EMR_CREATEPEN = 38,
    EMR_CREATEBRUSHINDIRECT = 39,
    EMR_DELETEOBJECT = 40,
    EMR_ANGLEARC = 41,
    EMR_ELLIPSE = 42,
    EMR_RECTANGLE = 43,
    EMR_ROUNDRECT = 44,
    EMR_ARC = 45,
    EMR_CHORD = 46,
    EMR_PIE = 47,
    EMR_CREATEPALETTE = 49,
    EMR_LINETO = 54,
    EMR_ARCTO = 55,
    EMR_POLYDRAW = 56,
    EMR_SETARCDIRECTION = 57,
    EMR_SETMITERLIMIT = 58,
    EMR_BEGINPATH = 59,
    EMR_ENDPATH = 60,
    EMR_CLOSEFIGURE = 61,
    EMR_FILLPATH = 62,
    EMR_STROKEANDFILLPATH = 63,
    EMR_STROKEPATH = 64,
    EMR_FLATTENPATH = 65,
    EMR_WIDENPATH = 66,
    EMR_SELECTCLIPPATH = 67,
    EMR_ABORTPATH = 68,
    EMR_FILLRGN = 71,
    EMR_FRAMERGN = 72,
    EMR_INVERTRGN = 73,
    EMR_PAINTRGN = 74,
    EMR_EXTSELECTCLIPRGN = 75,
    EMR_BITBLT = 76,
    EMR_STRETCHBLT = 77,
    EMR_SETDIBITSTODEVICE = 80,
    EMR_STRETCHDIBITS = 81,
    EMR_EXTCREATEFONTINDIRECTW = 82,
    EMR_EXTTEXTOUTA = 83,
    EMR_EXTTEXTOUTW = 84,
    EMR_POLYBEZIER16 = 85,
    EMR_POLYGON16 = 86,
    EMR_POLYLINE16 = 87,
    EMR_POLYBEZIERTO16 = 88,
    EMR_POLYLINETO16 = 89,
    EMR_POLYPOLYLINE16 = 90,
    EMR_POLYPOLYGON16 = 91,
    EMR_POLYDRAW16 = 92,
    EMR_CREATEMONOBRUSH = 93,
    EMR_CREATEDIBPATTERNBRUSHPT = 94,
    EMR_EXTCREATEPEN = 95,
    EMR_SMALLTEXTOUT = 108,
    EMR_ALPHABLEND = 114,
    EMR_TRANSPARENTBLT = 116,
    EMR_GRADIENTFILL = 118,
};

constexpr uint32_t ETO_NO_RECT = 0x100, ETO_SMALL_CHARS = 0x200, ETO_PDY = 0x2000;

// The two reads are separate statements because x is stored first and each read moves the cursor.
TPointF PointL(TRecordReader& r) {
    const double x = r.I32();
    const double y = r.I32();
    return {x, y};
}

TRectF RectL(TRecordReader& r) {
    const double left = r.I32(), top = r.I32(), right = r.I32(), bottom = r.I32();
    return {left, top, right, bottom};
}

TAffine XForm(TRecordReader& r) {
    TAffine t;
    t.m11 = r.F32();
    t.m12 = r.F32();
    t.m21 = r.F32();
    t.m22 = r.F32();
    t.dx = r.F32();
    t.dy = r.F32();
    return t;
}

// Reads count points, stored as pairs of 16-bit values (4 bytes) or of 32-bit values (8 bytes).
// NeedItems is asked first, before a vector is sized from a count that the file supplies.
std::vector<TPointF> Points(TRecordReader& r, uint64_t count, bool small) {
    r.NeedItems(count, small ? 4 : 8);
    std::vector<TPointF> points(static_cast<size_t>(count));
    for (TPointF& p : points)
        p = small ? TPointF{double(r.I16()), double(r.I16())} : PointL(r);
    return points;
}

// Bounds, then a count of points and the points.
void PolyRecord(TDeviceContext& dc, TRecordReader& r, uint32_t type) {
    r.Skip(16);
    const bool small = type >= EMR_POLYBEZIER16;
    const auto points = Points(r, r.U32(), small);
    // Maps a 16-bit type to its 32-bit twin: EMR_POLYGON16 is 86, and 86 - 85 + 2 = 3 is
    // EMR_POLYGON. One switch then serves both widths.
    switch (small ? type - EMR_POLYBEZIER16 + EMR_POLYBEZIER : type) {
    case EMR_POLYBEZIER:
        dc.PolyBezier(points);
        break;
    case EMR_POLYGON:
        dc.Polygon(points);
        break;
    case EMR_POLYLINE:
        dc.Polyline(points);
        break;
    case EMR_POLYBEZIERTO:
        dc.PolyBezierTo(points);
        break;
    case EMR_POLYLINETO:
        dc.PolylineTo(points);
        break;
    default:
        break;
    }
}

// Reads several figures at once: a figure count, a point total, one length per figure, then all
// points in a single run that the lengths divide up. Two figures of 3 and 4 points need a total of
// 7.
void PolyPolyRecord(TDeviceContext& dc, TRecordReader& r, bool polygon, bool small) {
    r.Skip(16);
    const uint32_t figures = r.U32();
    const uint32_t total = r.U32();
    r.NeedItems(figures, 4);
    std::vector<uint32_t> counts(figures);
    // Summed in 64 bits, so that large 32-bit lengths cannot wrap round to match the total.
    uint64_t sum = 0;
    for (uint32_t& c : counts) {
        c = r.U32();
        sum += c;
    }
    if (sum != total)
        BadRecord();
    const auto points = Points(r, total, small);
    if (polygon)
        dc.PolyPolygon(points, counts);
    else
        dc.PolyPolyline(points, counts);
}

void PolyDrawRecord(TDeviceContext& dc, TRecordReader& r, bool small) {
    r.Skip(16);
    const uint32_t count = r.U32();
    const auto points = Points(r, count, small);
    const auto types = r.Bytes(count);
    dc.PolyDraw(points, types);
}

// A region's data: a 32-byte header, then its rectangles.
std::vector<TRectF> RegionRects(TRecordReader& r, uint32_t size) {
    std::vector<TRectF> rects;
    if (size == 0)
        return rects;
    // A reader over just these bytes measures the rectangle count against the region's own data
    // and not against the rest of the record.
    TRecordReader data(r.Bytes(size));
    data.Skip(8); // header size, type
    const uint32_t count = data.U32();
    data.Skip(4 + 16); // data size, bounds
    data.NeedItems(count, 16);
    rects.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
        rects.push_back(RectL(data));
    return rects;
}

// A bitmap given by offsets and sizes inside the record; nothing when the
// record has none or it cannot be decoded.
std::optional<TRgbaImage> RecordDib(const TRecordReader& r, uint32_t offBmi, uint32_t cbBmi,
                                    uint32_t offBits, uint32_t cbBits) {
    if (cbBmi == 0)
        return std::nullopt;
    // The reader is const here: taking bytes by offset leaves the caller's cursor where it was, so
    // the order of these two lookups does not matter.
    const auto info = r.BytesAt(offBmi, cbBmi);
    const auto bits = r.BytesAt(offBits, cbBits);
    return DecodeDib(info, bits);
}

// Reads the LOGFONTW layout: five 32-bit numbers, eight single bytes of which four are kept, then
// up to 32 UTF-16 units of face name. The name ends at the first zero unit, which can leave the
// cursor inside the name field, so a caller must not go on reading fields from r.
TGdiObject ReadLogFont(TRecordReader& r) {
    TGdiObject object;
    object.kind = TGdiObject::Kind::Font;
    TLogFont& f = object.font;
    f.height = r.I32();
    f.width = r.I32();
    f.escapement = r.I32();
    f.orientation = r.I32();
    f.weight = r.I32();
    f.italic = r.U8() != 0;
    f.underline = r.U8() != 0;
    f.strikeOut = r.U8() != 0;
    f.charset = r.U8();
    r.Skip(4);
    for (int i = 0; i < 32; ++i) {
        const char16_t c = r.U16();
        if (c == 0)
            break;
        f.face.push_back(c);
    }
    return object;
}

// Reads a text record whose string and advances are found by offsets from the record's start. Wide
// text is decoded as UTF-16; single bytes are decoded by the charset and face of the font in the
// current state, so the record that selects the font has to be played before this one.
void ExtTextOutRecord(TDeviceContext& dc, TRecordReader& r, bool wide) {
    r.Skip(16); // bounds
    const uint32_t graphicsMode = r.U32();
    r.Skip(8); // scales
    TDeviceContext::TTextCall call;
    call.reference = PointL(r);
    const uint32_t count = r.U32();
    const uint32_t offString = r.U32();
    call.options = r.U32();
    // The offset of the advances is read after the rectangle, so this flag also decides where
    // offDx is found.
    if (!(call.options & ETO_NO_RECT))
        call.rect = RectL(r);
    const uint32_t offDx = r.U32();
    const auto text = r.BytesAt(offString, uint64_t{count} * (wide ? 2 : 1));
    if (wide) {
        call.text = DecodeUtf16Le(text);
    } else {
        const TLogFont& font = dc.State().font->font;
        call.text = DecodeAnsiText(text, font.charset, font.face);
    }
    if (offDx != 0 && count > 0) {
        // With ETO_PDY each advance is an x and y pair of 8 bytes, of which only x is kept: three
        // characters take 24 bytes instead of 12. The 64-bit stride keeps the product with count
        // from overflowing.
        const uint64_t stride = call.options & ETO_PDY ? 8 : 4;
        TRecordReader dx(r.BytesAt(offDx, count * stride));
        for (uint32_t i = 0; i < count; ++i) {
            call.dx.push_back(dx.I32());
            if (stride == 8)
                dx.I32();
        }
    }
    TDcState& s = dc.State();
    const bool advanced = s.advancedGraphics;
    // The record carries its own graphics mode, 2 being the advanced one. It holds for this call
    // only, so the state's earlier value is put back afterwards.
    s.advancedGraphics = graphicsMode == 2;
    dc.TextOut(call);
    s.advancedGraphics = advanced;
}

// The compact text record has no offsets: the characters directly follow the fixed fields and the
// optional rectangle, and no advances are read. ETO_SMALL_CHARS means one byte per character, so
// 10 characters take 10 bytes instead of 20.
void SmallTextOutRecord(TDeviceContext& dc, TRecordReader& r) {
    TDeviceContext::TTextCall call;
    call.reference = PointL(r);
    const uint32_t count = r.U32();
    call.options = r.U32();
    r.Skip(4 + 8); // graphics mode, scales
    if (!(call.options & ETO_NO_RECT))
        call.rect = RectL(r);
    if (call.options & ETO_SMALL_CHARS) {
        const TLogFont& font = dc.State().font->font;
        call.text = DecodeAnsiText(r.Bytes(count), font.charset, font.face);
    } else {
        call.text = DecodeUtf16Le(r.Bytes(static_cast<size_t>(uint64_t{count} * 2)));
    }
    dc.TextOut(call);
}

// Builds a pen from an extended pen record, whose object index the caller has already read. Style,
// width, colour and dash lengths are used; the hatch and the brush bitmap are passed over.
TGdiObject ExtCreatePen(TRecordReader& r) {
    r.Skip(16); // bitmap offsets and sizes
    TGdiObject object;
    object.kind = TGdiObject::Kind::Pen;
    TLogPen& pen = object.pen;
    pen.style = r.U32();
    const uint32_t width = r.U32();
    const uint32_t brushStyle = r.U32();
    pen.color = ColorFromRef(r.U32());
    r.U32(); // hatch
    const uint32_t entries = r.U32();
    r.NeedItems(entries, 4);
    for (uint32_t i = 0; i < entries && i < 64; ++i)
        pen.userStyle.push_back(r.U32());
    // A cosmetic pen is one pixel wide whatever the width says.
    pen.width = (pen.style & PS_GEOMETRIC) ? width : 0;
    if (brushStyle == BS_NULL) // a pen with a null brush draws nothing
        pen.style = (pen.style & ~PS_STYLE_MASK) | PS_NULL;
    return object;
}

// BitBlt, StretchBlt, AlphaBlend and TransparentBlt share one layout.
void BltRecord(TDeviceContext& dc, TRecordReader& r, uint32_t type) {
    r.Skip(16);
    TDeviceContext::TBlitCall call;
    const TPointF dest = PointL(r);
    const double cx = r.I32(), cy = r.I32();
    const uint32_t rop = r.U32();
    const double xSrc = r.I32(), ySrc = r.I32();
    r.Skip(24); // source transform
    r.U32();    // source background colour
    r.U32();    // colour usage
    const uint32_t offBmi = r.U32(), cbBmi = r.U32(), offBits = r.U32(), cbBits = r.U32();
    // BitBlt records have no source size, so the copy is one to one. The other three types store
    // theirs after the bitmap offsets.
    double cxSrc = cx, cySrc = cy;
    if (type != EMR_BITBLT) {
        cxSrc = r.I32();
        cySrc = r.I32();
    }
    call.dest = {dest.x, dest.y, cx, cy};
    call.source = {xSrc, ySrc, xSrc + cxSrc, ySrc + cySrc};
    call.rop = rop;
    call.image = RecordDib(r, offBmi, cbBmi, offBits, cbBits);
    // For an alpha blend the rop field holds the blend function instead: bits 16 to 23 are the
    // constant alpha, and bit 24 says that the bitmap has alpha of its own. 0x01800000 gives a
    // constant of 128 with per-pixel alpha. The raster operation itself becomes a plain source
    // copy.
    if (type == EMR_ALPHABLEND) {
        if (!call.image)
            return;
        call.rop = 0x00CC0020;
        call.alphaBlend = true;
        call.constantAlpha = static_cast<uint8_t>(rop >> 16 & 0xFF);
        // Without the source-alpha flag the bitmap is opaque.
        if (!(rop >> 24 & 1))
            call.image->hasAlpha = false;
    } else if (type == EMR_TRANSPARENTBLT) {
        if (!call.image)
            return;
        // Here the rop field is the transparent colour. It is rearranged to the pixels' layout,
        // pure red becoming 0xFF0000, and compared without the alpha byte. Matching pixels become
        // 0 and the rest opaque, which turns the colour key into ordinary alpha.
        const TColor key = ColorFromRef(rop);
        const uint32_t keyWord = uint32_t{key.r} << 16 | uint32_t{key.g} << 8 | key.b;
        for (uint32_t& p : call.image->pixels)
            p = (p & 0xFFFFFF) == keyWord ? 0 : p | 0xFF000000u;
        call.image->hasAlpha = true;
        call.rop = 0x00CC0020;
        call.alphaBlend = true;
    } else if (cbBmi != 0 && !call.image) {
        return; // a bitmap that cannot be read draws nothing
    }
    // A record that holds no bitmap still gets here with an empty image, since some raster
    // operations need only the brush or the destination.
    dc.Blit(call);
}

// Draws a bitmap held in the record. With setToDevice the destination takes the source's size and
// call.rop keeps its initial value; otherwise the operation and the destination size follow the
// colour usage.
void StretchDibitsRecord(TDeviceContext& dc, TRecordReader& r, bool setToDevice) {
    r.Skip(16);
    TDeviceContext::TBlitCall call;
    const TPointF dest = PointL(r);
    double xSrc = r.I32(), ySrc = r.I32(), cxSrc = r.I32(), cySrc = r.I32();
    const uint32_t offBmi = r.U32(), cbBmi = r.U32(), offBits = r.U32(), cbBits = r.U32();
    r.U32(); // colour usage
    double cx = cxSrc, cy = cySrc;
    if (setToDevice) {
        r.U32(); // start scan
        r.U32(); // scan count
    } else {
        call.rop = r.U32();
        cx = r.I32();
        cy = r.I32();
    }
    call.image = RecordDib(r, offBmi, cbBmi, offBits, cbBits);
    if (!call.image)
        return;
    // A positive height means rows stored bottom-up, and ySrc then counts from the bottom edge,
    // while the decoded image counts from the top. With a height of 100, ySrc 10 and cySrc 20, the
    // source starts at row 100 - 10 - 20 = 70.
    if (DibHeight(r.BytesAt(offBmi, cbBmi)) > 0)
        ySrc = call.image->height - ySrc - cySrc;
    call.dest = {dest.x, dest.y, cx, cy};
    call.source = {xSrc, ySrc, xSrc + cxSrc, ySrc + cySrc};
    dc.Blit(call);
}

// Rectangle gradients are painted as bands of their blended colours, triangles
// with the mean of their corners.
void GradientFillRecord(TDeviceContext& dc, TRecordReader& r) {
    r.Skip(16);
    const uint32_t vertices = r.U32(), meshes = r.U32(), mode = r.U32();
    r.NeedItems(vertices, 16);
    struct Vertex {
        TPointF p;
        double red, green, blue;
    };
    std::vector<Vertex> v(vertices);
    for (Vertex& x : v) {
        x.p = PointL(r);
        // Channels are 16 bits wide with the colour in the high byte, so 0xFF00 / 256 gives 255.
        // The fourth, alpha, is read only to reach the next vertex.
        x.red = r.U16() / 256.0;
        x.green = r.U16() / 256.0;
        x.blue = r.U16() / 256.0;
        r.U16();
    }
    const uint32_t perMesh = mode == 2 ? 3 : 2;
    r.NeedItems(meshes, 4 * perMesh);
    TDcState& s = dc.State();
    // These references keep the selected brush and pen alive while fill replaces them in the
    // state; both are put back at the end.
    const TObjectRef brush = s.brush, pen = s.pen;
    // Puts a brush of the given colour and the null pen straight into the state, so that the
    // polygons below get no outline. The object table is not involved, so the file's own slots
    // stay as they were.
    auto fill = [&](TColor c) {
        TGdiObject b;
        b.kind = TGdiObject::Kind::Brush;
        b.brush.color = c;
        s.brush = std::make_shared<const TGdiObject>(b);
        s.pen = StockObject(0x80000008); // NULL_PEN
    };
    auto color = [](double red, double green, double blue) {
        return TColor{static_cast<uint8_t>(std::clamp(red, 0.0, 255.0)),
                      static_cast<uint8_t>(std::clamp(green, 0.0, 255.0)),
                      static_cast<uint8_t>(std::clamp(blue, 0.0, 255.0))};
    };
    for (uint32_t m = 0; m < meshes; ++m) {
        uint32_t index[3] = {};
        for (uint32_t k = 0; k < perMesh; ++k)
            index[k] = r.U32();
        // A mesh that names a vertex outside the table is skipped and the others are still drawn.
        // Its indexes have all been read by now, so the cursor already stands at the next mesh.
        if (index[0] >= vertices || index[1] >= vertices || (perMesh == 3 && index[2] >= vertices))
            continue;
        if (perMesh == 3) {
            const Vertex &a = v[index[0]], &b = v[index[1]], &c = v[index[2]];
            fill(color((a.red + b.red + c.red) / 3, (a.green + b.green + c.green) / 3,
                       (a.blue + b.blue + c.blue) / 3));
            const TPointF tri[] = {a.p, b.p, c.p};
            dc.Polygon(tri);
            continue;
        }
        const Vertex &a = v[index[0]], &b = v[index[1]];
        constexpr int kBands = 32;
        for (int i = 0; i < kBands; ++i) {
            // t0 and t1 are the band's edges, and t is its middle, where the colour is taken. For
            // the first band t is 1/64, so red going from 0 to 128 gives 2, while x going from 0
            // to 320 gives a band from 0 to 10.
            const double t0 = double(i) / kBands, t1 = double(i + 1) / kBands, t = (t0 + t1) / 2;
            fill(color(a.red + (b.red - a.red) * t, a.green + (b.green - a.green) * t,
                       a.blue + (b.blue - a.blue) * t));
            // Mode 0 blends along x, the other rectangle mode along y. One band's t1 equals the
            // next one's t0, so neighbours share an edge and leave no gap.
            TRectF band = mode == 0 ? TRectF{a.p.x + (b.p.x - a.p.x) * t0, a.p.y,
                                             a.p.x + (b.p.x - a.p.x) * t1, b.p.y}
                                    : TRectF{a.p.x, a.p.y + (b.p.y - a.p.y) * t0, b.p.x,
                                             a.p.y + (b.p.y - a.p.y) * t1};
            const TPointF quad[] = {{band.left, band.top},
                                    {band.right, band.top},
                                    {band.right, band.bottom},
                                    {band.left, band.bottom}};
            dc.Polygon(quad);
        }
    }
    s.brush = brush;
    s.pen = pen;
}

} // namespace

// Plays one record by reading its fields in stored order and either calling the device context or
// writing to its state. Records build on what earlier ones selected or set, so they have to be
// played in file order. A type without a case of its own changes nothing.
void PlayEmfRecord(TDeviceContext& dc, uint32_t type, std::span<const uint8_t> record) {
    // The type and size words fill the first 8 bytes, so field reading starts after them; offsets
    // stored in the record still count from byte 0.
    TRecordReader r(record, 8);
    TDcState& s = dc.State();
    switch (type) {
    case EMR_POLYBEZIER:
    case EMR_POLYGON:
    case EMR_POLYLINE:
    case EMR_POLYBEZIERTO:
    case EMR_POLYLINETO:
    case EMR_POLYBEZIER16:
    case EMR_POLYGON16:
    case EMR_POLYLINE16:
    case EMR_POLYBEZIERTO16:
    case EMR_POLYLINETO16:
        PolyRecord(dc, r, type);
        break;
    case EMR_POLYPOLYLINE:
        PolyPolyRecord(dc, r, false, false);
        break;
    case EMR_POLYPOLYGON:
        PolyPolyRecord(dc, r, true, false);
        break;
    case EMR_POLYPOLYLINE16:
        PolyPolyRecord(dc, r, false, true);
        break;
    case EMR_POLYPOLYGON16:
        PolyPolyRecord(dc, r, true, true);
        break;
    case EMR_POLYDRAW:
        PolyDrawRecord(dc, r, false);
        break;
    case EMR_POLYDRAW16:
        PolyDrawRecord(dc, r, true);
        break;
    case EMR_SETWINDOWEXTEX:
        dc.SetWindowExt(PointL(r));
        break;
    case EMR_SETWINDOWORGEX:
        dc.SetWindowOrg(PointL(r));
        break;
    case EMR_SETVIEWPORTEXTEX:
        dc.SetViewportExt(PointL(r));
        break;
    case EMR_SETVIEWPORTORGEX:
        dc.SetViewportOrg(PointL(r));
        break;
    case EMR_SCALEVIEWPORTEXTEX:
    case EMR_SCALEWINDOWEXTEX: {
        const double xNum = r.I32(), xDenom = r.I32(), yNum = r.I32(), yDenom = r.I32();
        if (type == EMR_SCALEWINDOWEXTEX)
            dc.ScaleWindowExt(xNum, xDenom, yNum, yDenom);
        else
            dc.ScaleViewportExt(xNum, xDenom, yNum, yDenom);
        break;
    }
    case EMR_SETPIXELV: {
        // The point is read in its own statement because C++ does not fix the order in which
        // function arguments are evaluated, and the reads must follow the stored order. Several
        // cases below split their reads for the same reason.
        const TPointF p = PointL(r);
        dc.SetPixel(p, ColorFromRef(r.U32()));
        break;
    }
    case EMR_SETMAPMODE:
        dc.SetMapMode(static_cast<int>(r.U32()));
        break;
    case EMR_SETBKMODE:
        // 2 is OPAQUE; other values are taken as transparent.
        s.bkOpaque = r.U32() == 2;
        break;
    case EMR_SETPOLYFILLMODE:
        s.polyFill = r.U32() == 2 ? TFillRule::Winding : TFillRule::Alternate;
        break;
    case EMR_SETROP2:
        s.rop2 = static_cast<int>(r.U32() & 0xFF);
        break;
    case EMR_SETSTRETCHBLTMODE:
        s.stretchMode = static_cast<int>(r.U32() & 0xFF);
        break;
    case EMR_SETTEXTALIGN:
        s.textAlign = r.U32();
        break;
    case EMR_SETTEXTCOLOR:
        s.textColor = ColorFromRef(r.U32());
        break;
    case EMR_SETBKCOLOR:
        s.bkColor = ColorFromRef(r.U32());
        break;
    case EMR_OFFSETCLIPRGN:
        dc.OffsetClip(PointL(r));
        break;
    case EMR_MOVETOEX:
        dc.MoveTo(PointL(r));
        break;
    case EMR_LINETO:
        dc.LineTo(PointL(r));
        break;
    case EMR_EXCLUDECLIPRECT:
        dc.ExcludeClipRect(RectL(r));
        break;
    case EMR_INTERSECTCLIPRECT:
        dc.IntersectClipRect(RectL(r));
        break;
    case EMR_SAVEDC:
        dc.SaveDC();
        break;
    case EMR_RESTOREDC:
        dc.RestoreDC(r.I32());
        break;
    case EMR_SETWORLDTRANSFORM:
        dc.SetWorldTransform(XForm(r));
        break;
    case EMR_MODIFYWORLDTRANSFORM: {
        const TAffine t = XForm(r);
        dc.ModifyWorldTransform(t, r.U32());
        break;
    }
    case EMR_SELECTOBJECT:
        dc.SelectObject(r.U32());
        break;
    case EMR_DELETEOBJECT:
        dc.DeleteObject(r.U32());
        break;
    case EMR_CREATEPEN: {
        const uint32_t index = r.U32();
        TGdiObject object;
        object.kind = TGdiObject::Kind::Pen;
        object.pen.style = r.U32();
        object.pen.width = r.I32();
        // The pen's width is stored as a point; its y half is read only to reach the colour.
        r.I32();
        object.pen.color = ColorFromRef(r.U32());
        dc.CreateObjectAt(index, std::move(object));
        break;
    }
    case EMR_EXTCREATEPEN: {
        const uint32_t index = r.U32();
        dc.CreateObjectAt(index, ExtCreatePen(r));
        break;
    }
    case EMR_CREATEBRUSHINDIRECT: {
        const uint32_t index = r.U32();
        TGdiObject object;
        object.kind = TGdiObject::Kind::Brush;
        object.brush.style = r.U32();
        object.brush.color = ColorFromRef(r.U32());
        object.brush.hatch = r.U32();
        if (object.brush.style != BS_SOLID && object.brush.style != BS_NULL &&
            object.brush.style != BS_HATCHED)
            object.brush.style = BS_SOLID;
        dc.CreateObjectAt(index, std::move(object));
        break;
    }
    case EMR_CREATEMONOBRUSH:
    case EMR_CREATEDIBPATTERNBRUSHPT: {
        const uint32_t index = r.U32();
        r.U32(); // colour usage
        const uint32_t offBmi = r.U32(), cbBmi = r.U32(), offBits = r.U32(), cbBits = r.U32();
        TGdiObject object;
        object.kind = TGdiObject::Kind::Brush;
        object.brush.style = BS_DIBPATTERN;
        // A pattern that cannot be decoded becomes a mid-grey solid brush, so that later records
        // selecting this index still have a brush to use.
        if (auto image = RecordDib(r, offBmi, cbBmi, offBits, cbBits)) {
            object.brush.pattern = std::make_shared<const TRgbaImage>(std::move(*image));
        } else {
            object.brush.style = BS_SOLID;
            object.brush.color = {128, 128, 128};
        }
        dc.CreateObjectAt(index, std::move(object));
        break;
    }
    case EMR_CREATEPALETTE:
        // A default object is stored under the palette's index, so that the slot is filled when
        // later records name it.
        dc.CreateObjectAt(r.U32(), TGdiObject{});
        break;
    case EMR_EXTCREATEFONTINDIRECTW: {
        const uint32_t index = r.U32();
        dc.CreateObjectAt(index, ReadLogFont(r));
        break;
    }
    case EMR_ANGLEARC: {
        const TPointF center = PointL(r);
        const double radius = r.U32();
        const double start = r.F32(), sweep = r.F32();
        dc.AngleArc(center, radius, start, sweep);
        break;
    }
    case EMR_ELLIPSE:
        dc.Ellipse(RectL(r));
        break;
    case EMR_RECTANGLE:
        dc.Rectangle(RectL(r));
        break;
    case EMR_ROUNDRECT: {
        const TRectF box = RectL(r);
        dc.RoundRect(box, PointL(r));
        break;
    }
    case EMR_ARC:
    case EMR_CHORD:
    case EMR_PIE:
    case EMR_ARCTO: {
        const TRectF box = RectL(r);
        const TPointF start = PointL(r), end = PointL(r);
        dc.ArcShape(type == EMR_ARC     ? TArcKind::Arc
                    : type == EMR_CHORD ? TArcKind::Chord
                    : type == EMR_PIE   ? TArcKind::Pie
                                        : TArcKind::ArcTo,
                    box, start, end);
        break;
    }
    case EMR_SETARCDIRECTION:
        s.arcClockwise = r.U32() == 2;
        break;
    case EMR_SETMITERLIMIT:
        // Held between 1 and 100: a stored 0 becomes 1, and 500 becomes 100.
        s.miterLimit = std::clamp<double>(r.U32(), 1, 100);
        break;
    case EMR_BEGINPATH:
        dc.BeginPath();
        break;
    case EMR_ENDPATH:
        dc.EndPath();
        break;
    case EMR_CLOSEFIGURE:
        dc.CloseFigure();
        break;
    case EMR_FILLPATH:
        dc.FillPath();
        break;
    case EMR_STROKEANDFILLPATH:
        dc.StrokeAndFillPath();
        break;
    case EMR_STROKEPATH:
        dc.StrokePath();
        break;
    case EMR_SELECTCLIPPATH:
        dc.SelectClipPath(r.U32());
        break;
    case EMR_ABORTPATH:
        dc.AbortPath();
        break;
    case EMR_FLATTENPATH:
    case EMR_WIDENPATH:
        break; // curves stay curves; widening is left to stroking
    case EMR_EXTSELECTCLIPRGN: {
        const uint32_t size = r.U32();
        const uint32_t mode = r.U32();
        // A size of 0 gives an empty list, and the call is still made with the stored mode.
        dc.SelectClipRegion(RegionRects(r, size), mode, false);
        break;
    }
    case EMR_FILLRGN:
    case EMR_PAINTRGN:
    case EMR_INVERTRGN:
    case EMR_FRAMERGN: {
        r.Skip(16);
        const uint32_t size = r.U32();
        const TGdiObject* brush = nullptr;
        // Declared outside the block below because brush may point into the stock object, which
        // this reference keeps alive until the region has been filled.
        TObjectRef stock;
        if (type == EMR_FILLRGN || type == EMR_FRAMERGN) {
            // Only fill and frame records hold a brush index. Stock objects are tried first, then
            // the file's own slots; for a paint record brush stays null.
            const uint32_t index = r.U32();
            stock = StockObject(index);
            brush = stock ? stock.get() : dc.ObjectAt(index);
        }
        if (type == EMR_FRAMERGN)
            r.Skip(8);
        const auto rects = RegionRects(r, size);
        if (type == EMR_INVERTRGN)
            dc.InvertRegion(rects, false);
        else if (type != EMR_FRAMERGN)
            dc.FillRegion(rects, brush, false);
        break;
    }
    case EMR_BITBLT:
    case EMR_STRETCHBLT:
    case EMR_ALPHABLEND:
    case EMR_TRANSPARENTBLT:
        BltRecord(dc, r, type);
        break;
    case EMR_STRETCHDIBITS:
        StretchDibitsRecord(dc, r, false);
        break;
    case EMR_SETDIBITSTODEVICE:
        StretchDibitsRecord(dc, r, true);
        break;
    case EMR_EXTTEXTOUTA:
        ExtTextOutRecord(dc, r, false);
        break;
    case EMR_EXTTEXTOUTW:
        ExtTextOutRecord(dc, r, true);
        break;
    case EMR_SMALLTEXTOUT:
        SmallTextOutRecord(dc, r);
        break;
    case EMR_GRADIENTFILL:
        GradientFillRecord(dc, r);
        break;
    default:
        break; // comments, palettes, colour management and unknown records
    }
}

} // namespace vantile::metafile
