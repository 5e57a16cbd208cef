#include "metafile/Metafile.h"

#include "image/Bitmap.h"
#include "image/Canvas.h"
#include "metafile/MetafileModule.h"
#include "metafile/QtPainter.h"
#include "platform/Errors.h"
#include "platform/Stream.h"

#include <algorithm>
#include <vector>

namespace vantile::metafile {

namespace {

// No metafile this program meets comes near this; a larger stream is refused
// before it is read into memory.
constexpr int64_t kMaxMetafileBytes = int64_t{1} << 30;

} // namespace

const TGraphicClass& TMetafile::ClassInfo() {
    static const TGraphicClass info{"TMetafile", [] { return std::make_unique<TMetafile>(); }};
    return info;
}

void TMetafile::LoadFromStream(TStream& stream) {
    const int64_t size = stream.Remaining();
    if (size <= 0 || size > kMaxMetafileBytes)
        throw EInvalidGraphic(kInvalidMetafile);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    stream.ReadBuffer(bytes.data(), bytes.size());
    data_ = TMetafileData::Read(std::move(bytes), TQtTextMeasure());
}

// Copies the canvas's pixels under the visible part of rect into a Qt image,
// plays the records onto it and copies the result back.
void TMetafile::Draw(TCanvas& canvas, const TRect& rect) const {
    TBitmap& target = canvas.Target();
    if (data_.Empty() || rect.Width() == 0 || rect.Height() == 0)
        return;
    const QRect area = VisibleArea(target, rect);
    if (area.isEmpty())
        return;
    EnsureGuiApplication();
    QImage image = CopyArea(target, area);
    {
        TQtMetafilePainter painter(image, area.topLeft());
        PlayMetafile(
            data_, painter,
            TRectF{double(rect.left), double(rect.top), double(rect.right), double(rect.bottom)});
    }
    PasteArea(target, image, area.topLeft());
}

} // namespace vantile::metafile
