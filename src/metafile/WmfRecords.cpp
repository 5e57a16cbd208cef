// WMF records: 16-bit coordinates, parameters mostly stored last to first.
#include "metafile/Dib.h"
#include "metafile/RecordPlayers.h"
#include "metafile/RecordReader.h"
#include "metafile/TextEncoding.h"

#include <vector>

namespace vantile::metafile {

namespace {

// META_SETMAPMODE, META_SETWINDOWORG and META_SETWINDOWEXT are handled below too, but are declared
// in RecordPlayers.h for the header scan. A number added here also needs a case in PlayWmfRecord,
// or its record falls to the default and is ignored.
enum : uint16_t {
    META_SAVEDC = 0x001E,
    META_CREATEPALETTE = 0x00F7,
    META_SETBKMODE = 0x0102,
    META_SETROP2 = 0x0104,
    META_SETPOLYFILLMODE = 0x0106,
    META_SETSTRETCHBLTMODE = 0x0107,
    META_RESTOREDC = 0x0127,
    META_INVERTREGION = 0x012A,
    META_PAINTREGION = 0x012B,
    META_SELECTCLIPREGION = 0x012C,
    META_SELECTOBJECT = 0x012D,
    META_SETTEXTALIGN = 0x012E,
    META_DIBCREATEPATTERNBRUSH = 0x0142,
    META_DELETEOBJECT = 0x01F0,
    META_CREATEPATTERNBRUSH = 0x01F9,
    META_SETBKCOLOR = 0x0201,
    META_SETTEXTCOLOR = 0x0209,
    META_SETVIEWPORTORG = 0x020D,
    META_SETVIEWPORTEXT = 0x020E,
    META_OFFSETWINDOWORG = 0x020F,
    META_OFFSETVIEWPORTORG = 0x0211,
    META_LINETO = 0x0213,
    META_MOVETO = 0x0214,
    META_OFFSETCLIPRGN = 0x0220,
    META_FILLREGION = 0x0228,
    META_CREATEPENINDIRECT = 0x02FA,
    META_CREATEFONTINDIRECT = 0x02FB,
    META_CREATEBRUSHINDIRECT = 0x02FC,
    META_POLYGON = 0x0324,
    META_POLYLINE = 0x0325,
    META_SCALEWINDOWEXT = 0x0410,
    META_SCALEVIEWPORTEXT = 0x0412,
    META_EXCLUDECLIPRECT = 0x0415,
    META_INTERSECTCLIPRECT = 0x0416,
    META_ELLIPSE = 0x0418,
    META_RECTANGLE = 0x041B,
    META_SETPIXEL = 0x041F,
    META_TEXTOUT = 0x0521,
    META_POLYPOLYGON = 0x0538,
    META_ROUNDRECT = 0x061C,
    META_PATBLT = 0x061D,
    META_CREATEREGION = 0x06FF,
    META_ARC = 0x0817,
    META_PIE = 0x081A,
    META_CHORD = 0x0830,
    META_BITBLT = 0x0922,
    META_DIBBITBLT = 0x0940,
    META_EXTTEXTOUT = 0x0A32,
    META_STRETCHBLT = 0x0B23,
    META_DIBSTRETCHBLT = 0x0B41,
    META_SETDIBTODEV = 0x0D33,
    META_STRETCHDIB = 0x0F43,
};

// Reads into named locals because the record holds y first; putting the reads straight into the
// braces would take y as x.
TPointF PointYX(TRecordReader& r) {
    const double y = r.I16();
    const double x = r.I16();
    return {x, y};
}

// bottom, right, top, left
TRectF RectBRTL(TRecordReader& r) {
    // Each declarator is finished before the next begins, so these reads follow the record's
    // order. The same form is used wherever several fields are read on one line.
    const double bottom = r.I16(), right = r.I16(), top = r.I16(), left = r.I16();
    return {left, top, right, bottom};
}

// Unlike single points, array points are stored x first. The count is checked against the bytes
// left before the vector is allocated, so a damaged count raises EBadRecord instead of asking for
// a huge block.
std::vector<TPointF> Points(TRecordReader& r, int64_t count) {
    if (count < 0)
        BadRecord();
    r.NeedItems(static_cast<uint64_t>(count), 4);
    std::vector<TPointF> points(static_cast<size_t>(count));
    for (TPointF& p : points) {
        p.x = r.I16();
        p.y = r.I16();
    }
    return points;
}

// A region object: its scans as rectangles.
TGdiObject ReadRegion(TRecordReader& r) {
    TGdiObject object;
    object.kind = TGdiObject::Kind::Region;
    r.Skip(2 + 2 + 4 + 2); // next in chain, object type, object count, region size
    const uint16_t scanCount = r.U16();
    r.Skip(2 + 8); // max scan, bounding rectangle
    // A scan is a horizontal band holding pairs of left and right edges. A count of 4 means two
    // rectangles that share one top and bottom, which is why an odd count is rejected and why
    // count / 2 items of 4 bytes must remain.
    for (uint16_t i = 0; i < scanCount; ++i) {
        const uint16_t count = r.U16();
        const double top = r.I16(), bottom = r.I16();
        if (count % 2 != 0)
            BadRecord();
        r.NeedItems(count / 2, 4);
        for (uint16_t k = 0; k < count / 2; ++k) {
            const double left = r.I16(), right = r.I16();
            object.region.push_back({left, top, right, bottom});
        }
        // Has to be read even though its value is not used, or the next scan would start two bytes
        // early.
        r.U16(); // the count again
    }
    return object;
}

// The string comes before its position and is padded to a whole word: a length of 5 takes 6 bytes,
// and the point follows. Without the skip, both coordinates would be read one byte off.
void TextOutRecord(TDeviceContext& dc, TRecordReader& r) {
    const uint16_t length = r.U16();
    const auto bytes = r.Bytes(length);
    if (length % 2)
        r.Skip(1);
    TDeviceContext::TTextCall call;
    call.reference = PointYX(r);
    // The record does not name its character set, so the font selected at this moment decides how
    // the bytes are read. Select records therefore have to be played in file order.
    const TLogFont& font = dc.State().font->font;
    call.text = DecodeAnsiText(bytes, font.charset, font.face);
    dc.TextOut(call);
}

// Here the position comes first and the string after it, the reverse of TextOutRecord.
void ExtTextOutRecord(TDeviceContext& dc, TRecordReader& r) {
    constexpr uint16_t ETO_OPAQUE = 2, ETO_CLIPPED = 4;
    TDeviceContext::TTextCall call;
    call.reference = PointYX(r);
    const int16_t count = r.I16();
    call.options = r.U16();
    // Must precede the casts to size_t below, where a negative count would turn into a huge one.
    if (count < 0)
        BadRecord();
    // The rectangle is in the record only when one of these two options is set, and it is stored
    // left, top, right, bottom, not in the order RectBRTL reads.
    if (call.options & (ETO_OPAQUE | ETO_CLIPPED)) {
        const double left = r.I16(), top = r.I16(), right = r.I16(), bottom = r.I16();
        call.rect = TRectF{left, top, right, bottom};
    }
    // With a count of 5, five bytes of text and one of padding are followed by ten bytes of
    // spacing. A record may end right after the text, so the padding is skipped only if a byte is
    // left. With fewer than ten bytes remaining, dx stays empty.
    const auto bytes = r.Bytes(static_cast<size_t>(count));
    if (count % 2 && r.Remaining() > 0)
        r.Skip(1);
    // The character spacing is optional: present when the record has room for it.
    if (r.Remaining() >= 2 * static_cast<size_t>(count))
        for (int16_t i = 0; i < count; ++i)
            call.dx.push_back(r.I16());
    const TLogFont& font = dc.State().font->font;
    call.text = DecodeAnsiText(bytes, font.charset, font.face);
    dc.TextOut(call);
}

// The fields up to the character set are required, and a record that ends before them raises
// EBadRecord. What follows may be missing, down to an empty face name, which SubstituteFace turns
// into its default.
TGdiObject ReadFont(TRecordReader& r) {
    TGdiObject object;
    object.kind = TGdiObject::Kind::Font;
    TLogFont& f = object.font;
    f.height = r.I16();
    f.width = r.I16();
    f.escapement = r.I16();
    f.orientation = r.I16();
    f.weight = r.I16();
    f.italic = r.U8() != 0;
    f.underline = r.U8() != 0;
    f.strikeOut = r.U8() != 0;
    f.charset = r.U8();
    // Output and clip precision, quality, pitch and family; then the face name,
    // which writers often cut short.
    for (int i = 0; i < 4 && r.Remaining() > 0; ++i)
        r.U8();
    std::vector<uint8_t> name;
    // Stops at a zero byte, after 32 bytes or at the end of the record, whichever comes first, so
    // a name without a terminator is accepted.
    for (int i = 0; i < 32 && r.Remaining() > 0; ++i) {
        const uint8_t c = r.U8();
        if (c == 0)
            break;
        name.push_back(c);
    }
    // The name is decoded as Windows-1252 whatever the font's own character set, which describes
    // the text drawn with the font.
    f.face = DecodeAnsiText(name, 0, u"");
    return object;
}

// The DIB blits: rop, source rectangle, destination, and a packed bitmap unless
// the record is the short form without one.
void DibBlit(TDeviceContext& dc, TRecordReader& r, uint16_t function, bool hasBitmap) {
    TDeviceContext::TBlitCall call;
    call.rop = r.U32();
    double srcW = 0, srcH = 0;
    const bool stretch = function == META_DIBSTRETCHBLT || function == META_STRETCHBLT;
    // Only the stretching forms store a source size; the plain ones use the destination size for
    // both, set further down once it has been read.
    if (stretch) {
        srcH = r.I16();
        srcW = r.I16();
    }
    const double ySrc = r.I16(), xSrc = r.I16();
    if (!hasBitmap)
        r.Skip(2);
    const double height = r.I16(), width = r.I16();
    const TPointF dest = PointYX(r);
    if (!stretch) {
        srcW = width;
        srcH = height;
    }
    call.dest = {dest.x, dest.y, width, height};
    call.source = {xSrc, ySrc, xSrc + srcW, ySrc + srcH};
    if (hasBitmap) {
        // The old device-dependent bitmaps are not read: nothing is drawn.
        if (function == META_BITBLT || function == META_STRETCHBLT)
            return;
        // The bitmap takes all bytes left, so every fixed field must have been read by now. If it
        // cannot be decoded, the record draws nothing.
        call.image = DecodePackedDib(r.Bytes(r.Remaining()));
        if (!call.image)
            return;
    }
    dc.Blit(call);
}

// Plays both records that carry a bitmap with row-counted source coordinates. The two layouts
// differ in order and fields, and setToDevice selects the one without a raster operation.
void StretchDibRecord(TDeviceContext& dc, TRecordReader& r, bool setToDevice) {
    TDeviceContext::TBlitCall call;
    double srcW, srcH, xSrc, ySrc, destW, destH;
    TPointF dest;
    if (setToDevice) {
        r.U16(); // colour usage
        r.U16(); // scan count
        r.U16(); // start scan
        ySrc = r.I16();
        xSrc = r.I16();
        srcH = r.I16();
        srcW = r.I16();
        dest = PointYX(r);
        // This layout stores one size only, which serves as source and destination alike.
        destW = srcW;
        destH = srcH;
    } else {
        call.rop = r.U32();
        r.U16(); // colour usage
        srcH = r.I16();
        srcW = r.I16();
        ySrc = r.I16();
        xSrc = r.I16();
        destH = r.I16();
        destW = r.I16();
        dest = PointYX(r);
    }
    // The packed bytes are kept in a variable because DibHeight needs them again: a positive
    // height marks a bottom-up bitmap. With an image 100 rows high, ySrc 10 and srcH 30, the
    // source then starts at row 100 - 10 - 30 = 60 from the top.
    const auto packed = r.Bytes(r.Remaining());
    call.image = DecodePackedDib(packed);
    // The source rectangle of a bottom-up bitmap counts rows from its bottom.
    if (call.image && DibHeight(packed) > 0)
        ySrc = call.image->height - ySrc - srcH;
    call.dest = {dest.x, dest.y, destW, destH};
    call.source = {xSrc, ySrc, xSrc + srcW, ySrc + srcH};
    dc.Blit(call);
}

} // namespace

// Plays one record: the function number picks the case, which reads the fields in stored order and
// passes them to the device context. EBadRecord from the reader is not caught here and reaches the
// caller.
void PlayWmfRecord(TDeviceContext& dc, uint16_t function, std::span<const uint8_t> params) {
    TRecordReader r(params);
    // Fetched anew for each record; no case uses it after SaveDC or RestoreDC has run.
    TDcState& s = dc.State();
    switch (function) {
    case META_SETMAPMODE:
        dc.SetMapMode(r.U16());
        break;
    case META_SETWINDOWORG:
        dc.SetWindowOrg(PointYX(r));
        break;
    case META_SETWINDOWEXT:
        dc.SetWindowExt(PointYX(r));
        break;
    case META_SETVIEWPORTORG:
    case META_SETVIEWPORTEXT:
    case META_OFFSETVIEWPORTORG:
    case META_SCALEVIEWPORTEXT:
        // The destination is the viewport: a WMF's own viewport is not used.
        break;
    case META_OFFSETWINDOWORG:
        dc.OffsetWindowOrg(PointYX(r));
        break;
    case META_SCALEWINDOWEXT: {
        // Stored vertical before horizontal and denominator before numerator, so the arguments
        // below are in another order than the reads.
        const double yDenom = r.I16(), yNum = r.I16(), xDenom = r.I16(), xNum = r.I16();
        dc.ScaleWindowExt(xNum, xDenom, yNum, yDenom);
        break;
    }
    case META_SETBKMODE:
        // In GDI 2 is the opaque mode; other values count as transparent.
        s.bkOpaque = r.U16() == 2;
        break;
    case META_SETPOLYFILLMODE:
        s.polyFill = r.U16() == 2 ? TFillRule::Winding : TFillRule::Alternate;
        break;
    case META_SETROP2:
        s.rop2 = r.U16();
        break;
    case META_SETSTRETCHBLTMODE:
        s.stretchMode = r.U16();
        break;
    case META_SETTEXTALIGN:
        s.textAlign = r.U16();
        break;
    case META_SETBKCOLOR:
        s.bkColor = ColorFromRef(r.U32());
        break;
    case META_SETTEXTCOLOR:
        s.textColor = ColorFromRef(r.U32());
        break;
    case META_SAVEDC:
        dc.SaveDC();
        break;
    case META_RESTOREDC:
        // Read as signed because GDI takes negative values as relative, with -1 meaning the latest
        // save.
        dc.RestoreDC(r.I16());
        break;
    case META_SELECTOBJECT:
        dc.SelectObject(r.U16());
        break;
    case META_DELETEOBJECT:
        dc.DeleteObject(r.U16());
        break;
    case META_SELECTCLIPREGION: {
        // An index without a region behind it still reaches SelectClipRegion, as an empty list,
        // whereas the region painting cases below skip such a record.
        const uint16_t index = r.U16();
        const TGdiObject* region = dc.ObjectAt(index);
        if (region && region->kind == TGdiObject::Kind::Region)
            dc.SelectClipRegion(region->region, 5, true);
        else
            dc.SelectClipRegion({}, 5, true);
        break;
    }
    // Create records carry no index: later records refer to objects by slot, and slots follow from
    // the order of creation. Each create case must therefore make an object even when its content
    // is unusable, or later indexes would point at the wrong ones.
    case META_CREATEPENINDIRECT: {
        TGdiObject object;
        object.kind = TGdiObject::Kind::Pen;
        object.pen.style = r.U16();
        object.pen.width = r.I16();
        // The pen width is stored as a point and only its x is used. The y still has to be read to
        // reach the colour.
        r.I16();
        object.pen.color = ColorFromRef(r.U32());
        dc.CreateObject(std::move(object));
        break;
    }
    case META_CREATEBRUSHINDIRECT: {
        TGdiObject object;
        object.kind = TGdiObject::Kind::Brush;
        object.brush.style = r.U16();
        object.brush.color = ColorFromRef(r.U32());
        object.brush.hatch = r.U16();
        dc.CreateObject(std::move(object));
        break;
    }
    case META_DIBCREATEPATTERNBRUSH: {
        TGdiObject object;
        object.kind = TGdiObject::Kind::Brush;
        r.U16(); // style
        r.U16(); // colour usage
        object.brush.style = BS_DIBPATTERN;
        // A pattern that cannot be decoded becomes a solid mid grey brush, so the slot is still
        // filled and shapes using it stay visible.
        if (auto image = DecodePackedDib(r.Bytes(r.Remaining()))) {
            object.brush.pattern = std::make_shared<const TRgbaImage>(std::move(*image));
        } else {
            object.brush.style = BS_SOLID;
            object.brush.color = {128, 128, 128};
        }
        dc.CreateObject(std::move(object));
        break;
    }
    case META_CREATEPATTERNBRUSH: {
        // A device-dependent pattern: shown as a mid grey.
        TGdiObject object;
        object.kind = TGdiObject::Kind::Brush;
        object.brush.color = {128, 128, 128};
        dc.CreateObject(std::move(object));
        break;
    }
    case META_CREATEFONTINDIRECT:
        dc.CreateObject(ReadFont(r));
        break;
    case META_CREATEPALETTE:
        // Palettes are not used for drawing; the default object only holds the slot so that later
        // indexes stay right.
        dc.CreateObject(TGdiObject{});
        break;
    case META_CREATEREGION:
        dc.CreateObject(ReadRegion(r));
        break;
    case META_MOVETO:
        dc.MoveTo(PointYX(r));
        break;
    case META_LINETO:
        dc.LineTo(PointYX(r));
        break;
    case META_POLYGON:
    case META_POLYLINE: {
        // One count and its points serve both records, which differ only in the call made. A
        // negative count is rejected in Points.
        const auto points = Points(r, r.I16());
        if (function == META_POLYGON)
            dc.Polygon(points);
        else
            dc.Polyline(points);
        break;
    }
    case META_POLYPOLYGON: {
        const uint16_t polygons = r.U16();
        // Checked before the vector is sized, as in Points.
        r.NeedItems(polygons, 2);
        std::vector<uint32_t> counts(polygons);
        // The point arrays follow all the counts as one run, so their total is needed first:
        // counts 3 and 4 mean 7 points, or 28 bytes. The 64-bit sum cannot overflow with at most
        // 65535 counts of 65535.
        uint64_t total = 0;
        for (uint32_t& c : counts) {
            c = r.U16();
            total += c;
        }
        dc.PolyPolygon(Points(r, static_cast<int64_t>(total)), counts);
        break;
    }
    case META_RECTANGLE:
        dc.Rectangle(RectBRTL(r));
        break;
    case META_ELLIPSE:
        dc.Ellipse(RectBRTL(r));
        break;
    case META_ROUNDRECT: {
        // The corner size precedes the rectangle. It is read in its own statement because C++ does
        // not fix the order in which call arguments are evaluated.
        const double h = r.I16(), w = r.I16();
        dc.RoundRect(RectBRTL(r), {w, h});
        break;
    }
    case META_ARC:
    case META_PIE:
    case META_CHORD: {
        // The end point is stored before the start point and both before the box, while ArcShape
        // takes box, start, end.
        const TPointF end = PointYX(r), start = PointYX(r);
        const TRectF box = RectBRTL(r);
        dc.ArcShape(function == META_ARC   ? TArcKind::Arc
                    : function == META_PIE ? TArcKind::Pie
                                           : TArcKind::Chord,
                    box, start, end);
        break;
    }
    case META_SETPIXEL: {
        // The colour comes first in the record, so it is read before the call; as a second
        // argument it might be read after the point.
        const TColor color = ColorFromRef(r.U32());
        dc.SetPixel(PointYX(r), color);
        break;
    }
    case META_INTERSECTCLIPRECT:
        dc.IntersectClipRect(RectBRTL(r));
        break;
    case META_EXCLUDECLIPRECT:
        dc.ExcludeClipRect(RectBRTL(r));
        break;
    case META_OFFSETCLIPRGN:
        dc.OffsetClip(PointYX(r));
        break;
    case META_FILLREGION: {
        // The region index is stored before the brush index. Nothing is painted unless the first
        // slot holds a region and the second is not empty.
        const TGdiObject* region = dc.ObjectAt(r.U16());
        const TGdiObject* brush = dc.ObjectAt(r.U16());
        if (region && region->kind == TGdiObject::Kind::Region && brush)
            dc.FillRegion(region->region, brush, true);
        break;
    }
    case META_PAINTREGION: {
        const TGdiObject* region = dc.ObjectAt(r.U16());
        // The record names no brush, so FillRegion gets nullptr; GDI's own call paints with the
        // selected brush.
        if (region && region->kind == TGdiObject::Kind::Region)
            dc.FillRegion(region->region, nullptr, true);
        break;
    }
    case META_INVERTREGION: {
        const TGdiObject* region = dc.ObjectAt(r.U16());
        if (region && region->kind == TGdiObject::Kind::Region)
            dc.InvertRegion(region->region, true);
        break;
    }
    case META_TEXTOUT:
        TextOutRecord(dc, r);
        break;
    case META_EXTTEXTOUT:
        ExtTextOutRecord(dc, r);
        break;
    case META_PATBLT: {
        // No source fields are in the record, so source and image are left untouched and only the
        // raster operation and destination are set.
        TDeviceContext::TBlitCall call;
        call.rop = r.U32();
        const double h = r.I16(), w = r.I16();
        const TPointF p = PointYX(r);
        call.dest = {p.x, p.y, w, h};
        dc.Blit(call);
        break;
    }
    case META_DIBBITBLT:
    case META_DIBSTRETCHBLT:
    case META_BITBLT:
    case META_STRETCHBLT: {
        // The short form, without a bitmap, is one word longer than its fixed fields.
        const size_t fixedWords =
            function == META_DIBSTRETCHBLT || function == META_STRETCHBLT ? 10 : 8;
        // The size alone tells the forms apart: params of 18 bytes for the plain blits, or 22 for
        // the stretching ones, mean no bitmap. The extra word is the one DibBlit skips before the
        // destination size.
        const bool hasBitmap = params.size() != (fixedWords + 1) * 2;
        DibBlit(dc, r, function, hasBitmap);
        break;
    }
    case META_STRETCHDIB:
        StretchDibRecord(dc, r, false);
        break;
    case META_SETDIBTODEV:
        StretchDibRecord(dc, r, true);
        break;
    default:
        // META_EOF also ends up here, so stopping at the end record is left to the caller.
        break; // records without a drawing effect here, and unknown ones
    }
}

} // namespace vantile::metafile
