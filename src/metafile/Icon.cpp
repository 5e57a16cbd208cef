/*
 * Reads a Windows icon file, keeps one of its images as 32-bit pixels with alpha, and paints that
 * image scaled onto a canvas. Loading pulls the rest of the stream into memory, picks one
 * directory entry and hands its bytes to the PNG or the DIB decoder, depending on their first
 * eight bytes. Both decoders return nothing for data they reject, which the loader turns into
 * EInvalidGraphic. Drawing works on a Qt copy of the visible canvas area and then writes that copy
 * back.
 */
#include "metafile/Icon.h"

#include "image/Bitmap.h"
#include "image/Canvas.h"
#include "metafile/Dib.h"
#include "metafile/QtPainter.h"
#include "metafile/RecordReader.h"
#include "platform/Errors.h"
#include "platform/Stream.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <optional>
#include <vector>

namespace vantile::metafile {

namespace {

// 256 MiB, checked before the buffer is allocated; it also keeps the cast to int in DecodePng
// within range.
constexpr int64_t kMaxIconBytes = int64_t{1} << 28;

[[noreturn]] void Invalid() {
    throw EInvalidGraphic(kInvalidIcon);
}

// Width, height and depth serve only to choose an entry; the kept image takes its dimensions from
// the decoded data. The offset counts from the start of the file.
struct TIconEntry {
    int width = 0, height = 0, bits = 0;
    uint32_t size = 0, offset = 0;
};

std::optional<TRgbaImage> DecodePng(std::span<const uint8_t> data) {
    QImage image;
    if (!image.loadFromData(data.data(), static_cast<int>(data.size()), "PNG"))
        return std::nullopt;
    TBitmap::CheckGridSize(image.width(), image.height());
    // ARGB32 is not premultiplied and holds each pixel as 0xAARRGGBB, so rows can be copied
    // unchanged.
    image = image.convertToFormat(QImage::Format_ARGB32);
    TRgbaImage out;
    out.width = image.width();
    out.height = image.height();
    out.hasAlpha = true;
    out.pixels.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height));
    for (int y = 0; y < out.height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        std::copy(row, row + out.width, &out.pixels[static_cast<size_t>(y) * out.width]);
    }
    return out;
}

// An icon's bitmap: a DIB header of twice the image's height, the colour
// pixels, then a one-bit mask in which 1 marks a transparent pixel.
std::optional<TRgbaImage> DecodeIconDib(std::span<const uint8_t> data) {
    TRecordReader r(data);
    const uint32_t headerSize = r.U32();
    if (headerSize < 40 || headerSize > data.size())
        return std::nullopt;
    const int32_t width = r.I32();
    const int32_t doubledHeight = r.I32();
    r.U16();
    const uint16_t bits = r.U16();
    // A 32-pixel-high icon stores 64 here, so an odd height is refused, and so is a negative one.
    if (width <= 0 || doubledHeight <= 0 || doubledHeight % 2 != 0 || bits == 0 || bits > 32)
        return std::nullopt;
    const int32_t height = doubledHeight / 2;
    TBitmap::CheckGridSize(width, height);
    const uint64_t tableEnd = DibHeaderAndTableSize(data);
    if (tableEnd == 0 || tableEnd > data.size())
        return std::nullopt;
    // A copy, because the height in it is patched while the input is read-only.
    std::vector<uint8_t> info(data.begin(), data.begin() + static_cast<ptrdiff_t>(tableEnd));
    // The colour part alone: the header's height halved.
    for (int i = 0; i < 4; ++i)
        info[8 + i] = static_cast<uint8_t>(static_cast<uint32_t>(height) >> (8 * i));
    // Rows are padded to four bytes: 17 pixels at 24 bits are 408 bits, giving 52 bytes, and their
    // mask row takes 4.
    const uint64_t colorStride = (uint64_t(width) * bits + 31) / 32 * 4;
    const uint64_t maskStride = (uint64_t(width) + 31) / 32 * 4;
    const uint64_t colorBytes = colorStride * uint64_t(height);
    if (colorBytes > data.size() - tableEnd)
        return std::nullopt;
    auto image = DecodeDib(
        info, data.subspan(static_cast<size_t>(tableEnd), static_cast<size_t>(colorBytes)));
    if (!image)
        return std::nullopt;
    // An image with its own alpha ignores the mask.
    if (image->hasAlpha)
        return image;
    const uint64_t maskStart = tableEnd + colorBytes;
    // Data too short for the whole mask leaves every pixel opaque instead of failing.
    const bool haveMask = maskStride * uint64_t(height) <= data.size() - maskStart;
    for (int y = 0; y < height; ++y) {
        // Mask rows are stored bottom-up like the colour rows.
        const size_t rowStart =
            static_cast<size_t>(maskStart + maskStride * uint64_t(height - 1 - y));
        for (int x = 0; x < width; ++x) {
            uint32_t& p = image->pixels[static_cast<size_t>(y) * width + x];
            // The leftmost pixel is the highest bit: x = 10 reads bit 5 of the row's second byte.
            const bool transparent =
                haveMask && (data[rowStart + static_cast<size_t>(x / 8)] >> (7 - x % 8) & 1);
            p = transparent ? 0 : p | 0xFF000000u;
        }
    }
    image->hasAlpha = true;
    return image;
}

} // namespace

const TGraphicClass& TIcon::ClassInfo() {
    static const TGraphicClass info{"TIcon", [] { return std::make_unique<TIcon>(); }};
    return info;
}

void TIcon::LoadFromStream(TStream& stream) {
    const int64_t size = stream.Remaining();
    if (size < 6 || size > kMaxIconBytes)
        Invalid();
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    stream.ReadBuffer(bytes.data(), bytes.size());
    std::optional<TRgbaImage> decoded;
    try {
        TRecordReader r(bytes);
        const uint16_t reserved = r.U16(), type = r.U16(), count = r.U16();
        if (reserved != 0 || type != 1 || count == 0)
            Invalid();
        r.NeedItems(count, 16);
        // The largest image wins; of two the same size, the deeper one.
        std::optional<TIconEntry> best;
        for (uint16_t i = 0; i < count; ++i) {
            TIconEntry e;
            const uint8_t w = r.U8(), h = r.U8();
            // One byte cannot hold 256, so 0 stands for it.
            e.width = w == 0 ? 256 : w;
            e.height = h == 0 ? 256 : h;
            r.Skip(2 + 2); // colour count, reserved, planes
            e.bits = r.U16();
            e.size = r.U32();
            e.offset = r.U32();
            // Entries equal in both area and depth leave the earlier one in place.
            if (!best || int64_t(e.width) * e.height > int64_t(best->width) * best->height ||
                (int64_t(e.width) * e.height == int64_t(best->width) * best->height &&
                 e.bits > best->bits))
                best = e;
        }
        const auto data = r.BytesAt(best->offset, best->size);
        static const uint8_t kPng[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
        if (data.size() >= 8 && std::equal(std::begin(kPng), std::end(kPng), data.begin()))
            decoded = DecodePng(data);
        else
            decoded = DecodeIconDib(data);
    } catch (const EBadRecord&) {
        Invalid();
    }
    if (!decoded || decoded->Empty())
        Invalid();
    // Assigned only after everything succeeded, so a failed load keeps the previous image.
    image_ = std::move(*decoded);
}

void TIcon::Draw(TCanvas& canvas, const TRect& rect) const {
    TBitmap& target = canvas.Target();
    if (image_.Empty() || rect.Width() == 0 || rect.Height() == 0)
        return;
    const QRect area = VisibleArea(target, rect);
    if (area.isEmpty())
        return;
    QImage surface = CopyArea(target, area);
    {
        // Wraps the pixels without copying, so image_ must stay unchanged while this exists.
        const QImage icon(reinterpret_cast<const uchar*>(image_.pixels.data()), image_.width,
                          image_.height, image_.width * 4, QImage::Format_ARGB32);
        // The inner scope ends the painter before the surface is pasted back.
        QPainter painter(&surface);
        // The surface starts at the area's corner: with area.x() 100, a rect.left of 90 lands at
        // -10.
        painter.translate(-area.x(), -area.y());
        painter.drawImage(QRectF(rect.left, rect.top, rect.Width(), rect.Height()), icon);
    }
    PasteArea(target, surface, area.topLeft());
}

} // namespace vantile::metafile
