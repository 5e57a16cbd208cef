// Icons: the largest image of the file, from a BMP or a PNG entry, drawn over
// the canvas by its transparency.
#include "metafile/Icon.h"
#include "image/Bitmap.h"
#include "image/Canvas.h"
#include "image/PixelRows.h"
#include "platform/Errors.h"
#include "platform/Stream.h"
#include "support/LoadFailure.h"
#include "support/MetafileBuilder.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

namespace vantile::metafile {
namespace {

using vantile::test::TBytes;

// A 4 x 2 icon in 24 bits: every pixel the colour, the right half masked out.
std::vector<uint8_t> BmpEntry(uint8_t r, uint8_t g, uint8_t b) {
    TBytes e;
    e.U32(40).I32(4).I32(4).U16(1).U16(24).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0);
    for (int row = 0; row < 2; ++row)
        for (int x = 0; x < 4; ++x)
            e.U8(b).U8(g).U8(r);
    for (int row = 0; row < 2; ++row)
        e.U8(0x30).U8(0).U8(0).U8(0); // mask: columns 2 and 3 transparent
    return e.data;
}

std::vector<uint8_t> PngEntry(int width, int height, QRgb color) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return {png.begin(), png.end()};
}

// An icon file of the given entries: (width, height, bits, data).
struct Entry {
    int width, height, bits;
    std::vector<uint8_t> data;
};
std::vector<uint8_t> IconFile(const std::vector<Entry>& entries) {
    TBytes f;
    f.U16(0).U16(1).U16(static_cast<uint16_t>(entries.size()));
    uint32_t offset = 6 + 16 * static_cast<uint32_t>(entries.size());
    for (const Entry& e : entries) {
        f.U8(static_cast<uint8_t>(e.width)).U8(static_cast<uint8_t>(e.height)).U8(0).U8(0);
        f.U16(1).U16(static_cast<uint16_t>(e.bits)).U32(static_cast<uint32_t>(e.data.size()));
        f.U32(offset);
        offset += static_cast<uint32_t>(e.data.size());
    }
    for (const Entry& e : entries)
        f.Bytes(e.data);
    return f.data;
}

TIcon Load(const std::vector<uint8_t>& bytes) {
    TIcon icon;
    TMemoryStream stream(bytes);
    icon.LoadFromStream(stream);
    return icon;
}

TEST(Icon, KeepsTheLargestImageWhetherBmpOrPng) {
    const TIcon png = Load(IconFile(
        {{4, 2, 24, BmpEntry(255, 0, 0)}, {8, 6, 32, PngEntry(8, 6, qRgba(0, 0, 255, 255))}}));
    EXPECT_EQ(png.Width(), 8);
    EXPECT_EQ(png.Height(), 6);
    EXPECT_EQ(png.Image().pixels[0], 0xFF0000FFu);
    const TIcon bmp = Load(IconFile(
        {{2, 2, 32, PngEntry(2, 2, qRgba(0, 0, 255, 255))}, {4, 2, 24, BmpEntry(255, 0, 0)}}));
    EXPECT_EQ(bmp.Width(), 4);
    EXPECT_EQ(bmp.Height(), 2);
}

TEST(Icon, MaskedPixelsLeaveTheCanvas) {
    const TIcon icon = Load(IconFile({{4, 2, 24, BmpEntry(255, 0, 0)}}));
    TBitmap canvas(4, 2, TPixelFormat::pf24bit);
    canvas.Canvas().brushColor = {0, 255, 0};
    canvas.Canvas().FillRect({0, 0, 4, 2});
    canvas.Canvas().Draw(0, 0, icon);
    uint8_t bgr[12];
    ReadRowBGR(canvas, 0, 0, 4, bgr);
    EXPECT_EQ(bgr[2], 255); // red where the mask is clear
    EXPECT_EQ(bgr[5], 255);
    EXPECT_EQ(bgr[7], 255); // green shows through the masked half
    EXPECT_EQ(bgr[10], 255);
}

TEST(Icon, DamagedFilesAreRefused) {
    auto truncated = IconFile({{4, 2, 24, BmpEntry(255, 0, 0)}});
    truncated.resize(truncated.size() - 20);
    const std::vector<uint8_t> cases[] = {
        {},
        {0, 0, 2, 0, 1, 0}, // a cursor file
        {0, 0, 1, 0, 0, 0}, // no entries
        truncated,
        IconFile({{4, 2, 24, {1, 2, 3, 4, 5, 6, 7, 8, 9}}}),
    };
    for (const auto& bytes : cases)
        EXPECT_EQ(test::FailureMessage([&] { Load(bytes); }), kInvalidIcon) << bytes.size();
}

} // namespace
} // namespace vantile::metafile
