#include "metafile/MetafilePlayer.h"

#include "image/Bitmap.h"
#include "metafile/RecordPlayers.h"
#include "metafile/RecordReader.h"
#include "platform/ByteOrder.h"
#include "platform/Errors.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace vantile::metafile {

namespace {

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr uint32_t kEmfSignature = 0x464D4520; // " EMF"

[[noreturn]] void Invalid() {
    throw EInvalidGraphic(kInvalidMetafile);
}

// Pixel dimensions computed from a measure are rounded to the nearest, ties to even.
int PixelsOf(double value) {
    const double rounded = std::nearbyint(value);
    if (!(rounded >= 1))
        return 1;
    if (rounded > std::numeric_limits<int>::max())
        Invalid();
    return static_cast<int>(rounded);
}

// Walks the WMF record chain; calls visit(function, params) for each record
// before the end-of-file record. The chain must stay inside the file.
template <typename Visit>
void ForEachWmfRecord(std::span<const uint8_t> bytes, size_t start, size_t end, Visit visit) {
    size_t at = start;
    while (at < end) {
        if (end - at < 6)
            Invalid();
        const uint64_t size = uint64_t{U32LE(bytes, at)} * 2;
        const uint16_t function = U16LE(bytes, at + 4);
        if (function == META_EOF)
            return;
        if (size < 6 || size > end - at)
            Invalid();
        visit(function, bytes.subspan(at + 6, static_cast<size_t>(size - 6)));
        at += static_cast<size_t>(size);
    }
}

template <typename Visit>
void ForEachEmfRecord(std::span<const uint8_t> bytes, size_t start, size_t end, Visit visit) {
    size_t at = start;
    while (at < end) {
        if (end - at < 8)
            Invalid();
        const uint32_t type = U32LE(bytes, at);
        const uint32_t size = U32LE(bytes, at + 4);
        if (size < 8 || size % 4 != 0 || size > end - at)
            Invalid();
        if (type == EMR_EOF)
            return;
        visit(type, bytes.subspan(at, size));
        at += size;
    }
}

// Named leniency: a frame that misses most of what the file draws (a writer
// that put the frame at the origin while drawing at negative coordinates) is
// moved onto the drawing's bounds, keeping its size, so that the picture shows.
void MoveFrameOntoDrawing(TRectF& frame, const TRectF& drawn) {
    if (drawn.right < drawn.left || drawn.bottom < drawn.top)
        return;
    const TRectF d{drawn.left, drawn.top, drawn.right + 1, drawn.bottom + 1};
    const double w = std::min(frame.right, d.right) - std::max(frame.left, d.left);
    const double h = std::min(frame.bottom, d.bottom) - std::max(frame.top, d.top);
    const double overlap = w > 0 && h > 0 ? w * h : 0;
    if (overlap >= 0.5 * d.Width() * d.Height())
        return;
    const double dx = d.left - frame.left, dy = d.top - frame.top;
    frame = {frame.left + dx, frame.top + dy, frame.right + dx, frame.bottom + dy};
}

TMetafileInfo ReadEmfHeader(std::span<const uint8_t> bytes) {
    TMetafileInfo info;
    info.kind = TMetafileKind::Emf;
    const uint32_t headerSize = U32LE(bytes, 4);
    if (headerSize < 88 || headerSize % 4 != 0 || headerSize > bytes.size())
        Invalid();
    TRecordReader r(bytes.first(headerSize), 8);
    const TRectF bounds{double(r.I32()), double(r.I32()), double(r.I32()), double(r.I32())};
    const TRectF frame{double(r.I32()), double(r.I32()), double(r.I32()), double(r.I32())};
    r.Skip(4 + 4 + 4 + 4); // signature, version, bytes, records
    info.objectSlots = r.U16();
    r.Skip(2); // reserved
    const uint32_t descriptionChars = r.U32(), descriptionOffset = r.U32();
    r.Skip(4); // palette entries
    const double deviceX = r.I32(), deviceY = r.I32();
    double mmX = r.I32(), mmY = r.I32();
    // The size in micrometres is more precise, when the header really has it:
    // many writers put the description there instead.
    const bool extended = headerSize >= 108 && (descriptionChars == 0 || descriptionOffset >= 108);
    if (extended) {
        r.Seek(100);
        const double umX = r.I32(), umY = r.I32();
        auto near = [](double um, double mm) {
            return um > 0 && (mm <= 0 || std::abs(um / 1000 - mm) <= mm / 2);
        };
        if (near(umX, mmX) && near(umY, mmY)) {
            mmX = umX / 1000;
            mmY = umY / 1000;
        }
    }
    // The reference device's resolution; a header without one means the screen's.
    double pxPerMmX = 96 / 25.4, pxPerMmY = 96 / 25.4;
    if (deviceX > 0 && deviceY > 0 && mmX > 0 && mmY > 0) {
        pxPerMmX = deviceX / mmX;
        pxPerMmY = deviceY / mmY;
    }
    double widthMm, heightMm;
    if (frame.right > frame.left && frame.bottom > frame.top) {
        info.bounds = {frame.left / 100 * pxPerMmX, frame.top / 100 * pxPerMmY,
                       frame.right / 100 * pxPerMmX, frame.bottom / 100 * pxPerMmY};
        widthMm = frame.Width() / 100;
        heightMm = frame.Height() / 100;
        MoveFrameOntoDrawing(info.bounds, bounds);
    } else if (bounds.right >= bounds.left && bounds.bottom >= bounds.top) {
        // Without a frame the drawing's own bounds, inclusive, give the size.
        info.bounds = {bounds.left, bounds.top, bounds.right + 1, bounds.bottom + 1};
        widthMm = info.bounds.Width() / pxPerMmX;
        heightMm = info.bounds.Height() / pxPerMmY;
    } else {
        Invalid();
    }
    info.width = PixelsOf(widthMm * 96 / 25.4);
    info.height = PixelsOf(heightMm * 96 / 25.4);
    info.recordsStart = headerSize;
    info.recordsEnd = bytes.size();
    // Kept with the mapping: the reference device's pixels per millimetre.
    info.unitsPerInch = pxPerMmX * 25.4;
    info.deviceAspect = pxPerMmY / pxPerMmX;
    return info;
}

TMetafileInfo ReadWmfHeaders(std::span<const uint8_t> bytes) {
    TMetafileInfo info;
    info.kind = TMetafileKind::Wmf;
    size_t at = 0;
    if (U32LE(bytes, 0) == kPlaceableKey) {
        if (bytes.size() < 22 + 18)
            Invalid();
        info.placeable = true;
        const double left = static_cast<int16_t>(U16LE(bytes, 6));
        const double top = static_cast<int16_t>(U16LE(bytes, 8));
        const double right = static_cast<int16_t>(U16LE(bytes, 10));
        const double bottom = static_cast<int16_t>(U16LE(bytes, 12));
        info.unitsPerInch = U16LE(bytes, 14);
        if (info.unitsPerInch == 0 || right == left || bottom == top)
            Invalid();
        // Bounds written corner for corner the wrong way round still mean the same box.
        info.bounds = {std::min(left, right), std::min(top, bottom), std::max(left, right),
                       std::max(top, bottom)};
        at = 22;
    }
    if (bytes.size() - at < 18)
        Invalid();
    const uint16_t type = U16LE(bytes, at);
    const uint16_t headerWords = U16LE(bytes, at + 2);
    if ((type != 1 && type != 2) || headerWords != 9)
        Invalid();
    info.objectSlots = U16LE(bytes, at + 10);
    info.recordsStart = at + 18;
    info.recordsEnd = bytes.size();
    if (info.placeable) {
        info.width = PixelsOf(std::abs(info.bounds.Width()) * 96 / info.unitsPerInch);
        info.height = PixelsOf(std::abs(info.bounds.Height()) * 96 / info.unitsPerInch);
    }
    return info;
}

// Collects the extent of everything drawn, for a plain WMF that never sets its
// window: the points of shapes and images, and the whole box of each text run.
class TBoundsPainter final : public TMetafilePainter {
public:
    explicit TBoundsPainter(const TTextMeasure& measure) : measure_(measure) {}

    TRectF bounds{std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                  std::numeric_limits<double>::lowest(), std::numeric_limits<double>::lowest()};
    bool any = false;

    void SetClip(const TClip&) override {}
    void FillPath(const TPath& path, TFillRule, const TBrushSpec&, TMix) override { Add(path); }
    void StrokePath(const TPath& path, const TPenSpec&, TMix) override { Add(path); }
    void DrawImage(const TImageDraw& d) override {
        Add(d.topLeft);
        Add(d.topRight);
        Add(d.bottomLeft);
    }
    void FillBlit(TPointF a, TPointF b, TPointF c, TBlitOp, const TBrushSpec&) override {
        Add(a);
        Add(b);
        Add(c);
    }
    double DrawText(const TTextRun& run) override {
        const TTextExtent extent = measure_.Measure(run);
        const TTextPlacement at = PlaceText(run, extent);
        const double top = at.baseline - extent.ascent, bottom = at.baseline + extent.descent;
        // The box turns with the text, counter-clockwise on the surface.
        const double angle = run.font.angle * std::numbers::pi / 180;
        const double c = std::cos(angle), s = std::sin(angle);
        for (double x : {at.x, at.x + extent.advance})
            for (double y : {top, bottom})
                Add(TPointF{run.origin.x + x * c + y * s, run.origin.y - x * s + y * c});
        return extent.advance;
    }

private:
    const TTextMeasure& measure_;

    void Add(const TPath& path) {
        for (TPointF p : path.Points())
            Add(p);
    }
    void Add(TPointF p) {
        any = true;
        bounds.left = std::min(bounds.left, p.x);
        bounds.top = std::min(bounds.top, p.y);
        bounds.right = std::max(bounds.right, p.x);
        bounds.bottom = std::max(bounds.bottom, p.y);
    }
};

// A plain WMF's extent: its first window, or failing that what it draws; in
// the units of its mapping mode, pixels for the modes without physical units.
void ResolvePlainWmfBounds(std::span<const uint8_t> bytes, const TTextMeasure& measure,
                           TMetafileInfo& info) {
    int mapMode = 1;
    bool haveOrg = false, haveExt = false;
    TPointF org{0, 0}, ext{0, 0};
    ForEachWmfRecord(bytes, info.recordsStart, info.recordsEnd,
                     [&](uint16_t function, std::span<const uint8_t> params) {
                         if (params.size() < 2)
                             return;
                         if (function == META_SETMAPMODE && mapMode == 1)
                             mapMode = U16LE(params, 0);
                         if (params.size() < 4)
                             return;
                         const TPointF p{double(static_cast<int16_t>(U16LE(params, 2))),
                                         double(static_cast<int16_t>(U16LE(params, 0)))};
                         if (function == META_SETWINDOWORG && !haveOrg) {
                             org = p;
                             haveOrg = true;
                         }
                         if (function == META_SETWINDOWEXT && !haveExt && p.x != 0 && p.y != 0) {
                             ext = p;
                             haveExt = true;
                         }
                     });
    if (haveExt) {
        info.bounds = {org.x, org.y, org.x + ext.x, org.y + ext.y};
    } else {
        TBoundsPainter painter(measure);
        TMapping mapping;
        mapping.kind = TMetafileKind::Wmf;
        mapping.dest = {0, 0, 1, 1};
        mapping.bounds = {0, 0, 1, 1};
        TDeviceContext dc(painter, mapping, info.objectSlots);
        ForEachWmfRecord(bytes, info.recordsStart, info.recordsEnd,
                         [&](uint16_t function, std::span<const uint8_t> params) {
                             try {
                                 PlayWmfRecord(dc, function, params);
                             } catch (const EBadRecord&) {
                                 Invalid();
                             }
                         });
        if (!painter.any || painter.bounds.Width() <= 0 || painter.bounds.Height() <= 0)
            Invalid();
        info.bounds = painter.bounds;
    }
    switch (mapMode) {
    case 2:
        info.unitsPerInch = 254;
        break;
    case 3:
        info.unitsPerInch = 2540;
        break;
    case 4:
        info.unitsPerInch = 100;
        break;
    case 5:
        info.unitsPerInch = 1000;
        break;
    case 6:
        info.unitsPerInch = 1440;
        break;
    default:
        // Named leniency: a window far larger than a screen is taken to be in
        // twips, the unit most drawing programs write, rather than pixels.
        info.unitsPerInch =
            std::max(std::abs(info.bounds.Width()), std::abs(info.bounds.Height())) > 4096 ? 1440
                                                                                           : 96;
        break;
    }
    info.width = PixelsOf(std::abs(info.bounds.Width()) * 96 / info.unitsPerInch);
    info.height = PixelsOf(std::abs(info.bounds.Height()) * 96 / info.unitsPerInch);
}

} // namespace

TMetafileInfo ReadMetafileHeader(std::span<const uint8_t> bytes) {
    if (bytes.size() < 18)
        Invalid();
    if (bytes.size() >= 88 && U32LE(bytes, 0) == EMR_HEADER && U32LE(bytes, 40) == kEmfSignature)
        return ReadEmfHeader(bytes);
    return ReadWmfHeaders(bytes);
}

std::span<const uint8_t> TMetafileData::Bytes() const {
    return bytes_ ? std::span<const uint8_t>(*bytes_) : std::span<const uint8_t>();
}

TMetafileData TMetafileData::Read(std::vector<uint8_t> bytes, const TTextMeasure& measure) {
    TMetafileData data;
    data.bytes_ = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    const std::span<const uint8_t> view(*data.bytes_);
    data.info_ = ReadMetafileHeader(view);
    if (data.info_.kind == TMetafileKind::Wmf && !data.info_.placeable)
        ResolvePlainWmfBounds(view, measure, data.info_);
    // The picture must fit a raster image before anything is drawn.
    TBitmap::CheckGridSize(data.info_.width, data.info_.height);
    // Every record is checked once, drawing nothing, so that a damaged file is
    // refused when it is opened rather than half drawn later.
    TNullPainter nothing;
    try {
        PlayMetafile(data, nothing, {0, 0, double(data.info_.width), double(data.info_.height)},
                     true);
    } catch (const EBadRecord&) {
        Invalid();
    }
    return data;
}

void PlayMetafile(const TMetafileData& metafile, TMetafilePainter& painter, const TRectF& dest,
                  bool strict) {
    const TMetafileInfo& info = metafile.Info();
    const std::span<const uint8_t> bytes = metafile.Bytes();
    if (bytes.empty() || dest.Width() == 0 || dest.Height() == 0)
        return;
    TMapping mapping;
    mapping.kind = info.kind;
    mapping.dest = dest;
    mapping.bounds = info.bounds;
    if (info.kind == TMetafileKind::Emf) {
        mapping.devicePixelsPerMmX = info.unitsPerInch / 25.4;
        mapping.devicePixelsPerMmY = mapping.devicePixelsPerMmX * info.deviceAspect;
    }
    painter.SetClip({});
    TDeviceContext dc(painter, mapping, info.objectSlots);
    auto guarded = [&](auto play) {
        try {
            play();
        } catch (const EBadRecord&) {
            if (strict)
                throw;
        }
    };
    if (info.kind == TMetafileKind::Wmf)
        ForEachWmfRecord(bytes, info.recordsStart, info.recordsEnd,
                         [&](uint16_t function, std::span<const uint8_t> params) {
                             guarded([&] { PlayWmfRecord(dc, function, params); });
                         });
    else
        ForEachEmfRecord(bytes, info.recordsStart, info.recordsEnd,
                         [&](uint32_t type, std::span<const uint8_t> record) {
                             guarded([&] { PlayEmfRecord(dc, type, record); });
                         });
}

} // namespace vantile::metafile
