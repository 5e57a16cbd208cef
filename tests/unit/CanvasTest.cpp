// Drawing: fills, draws at a point and the three stretch rules.
#include "image/Canvas.h"
#include "image/Bitmap.h"
#include "image/PixelRows.h"
#include "support/ReaderTests.h"

#include <gtest/gtest.h>

using namespace vantile;

namespace {

using vantile::test::PixelAt;

// A 24-bit image whose pixel (x, y) is (x, y, 0) times step.
TBitmap Ramp(int w, int h, int step = 10) {
    // Bytes within a pixel run blue, green, red, so pixel (1, 2) reads back as TRGB{10, 20, 0}.
    // With the default step, a coordinate above 25 would wrap in its byte.
    TBitmap b(w, h, TPixelFormat::pf24bit);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = b.ScanLine(y) + 3 * x;
            p[0] = 0;
            p[1] = static_cast<uint8_t>(y * step);
            p[2] = static_cast<uint8_t>(x * step);
        }
    return b;
}

} // namespace

TEST(Canvas, StretchOntoTrueColorRepeatsAndDropsPixels) {
    const TBitmap src = Ramp(2, 2);
    TBitmap big(4, 4, TPixelFormat::pf24bit);
    // At twice the size, source pixel (1, 0) fills columns 2 and 3 of rows 0 and 1, which is what
    // x / 2 * 10 works out.
    big.Canvas().StretchDraw(TRect{0, 0, 4, 4}, src);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(PixelAt(big, x, y), (TRGB{static_cast<uint8_t>(x / 2 * 10),
                                                static_cast<uint8_t>(y / 2 * 10), 0}));

    const TBitmap wide = Ramp(4, 1);
    TBitmap small;
    small.SetSize(2, 1); // device-dependent
    // The source reds are 0, 10, 20 and 30. A mean of two neighbours would be 5 or 25, which the
    // remainder check below catches.
    small.Canvas().StretchDraw(TRect{0, 0, 2, 1}, wide);
    // Every pixel is one of the source's, never a mean of two.
    for (int x = 0; x < 2; ++x)
        EXPECT_EQ(PixelAt(small, x, 0).r % 10, 0);
    EXPECT_NE(PixelAt(small, 0, 0), PixelAt(small, 1, 0));
}

TEST(Canvas, DrawAtPointCopiesAndClips) {
    const TBitmap src = Ramp(3, 3);
    TBitmap dst(4, 4, TPixelFormat::pf32bit);
    // Target pixel (x, y) takes source pixel (x - 2, y + 1), so (3, 1) shows (1, 2). Source row 0
    // and column 2 fall outside and are clipped.
    dst.Canvas().Draw(2, -1, src);
    EXPECT_EQ(PixelAt(dst, 2, 0), (TRGB{0, 10, 0}));
    EXPECT_EQ(PixelAt(dst, 3, 1), (TRGB{10, 20, 0}));
    EXPECT_EQ(PixelAt(dst, 1, 1), (TRGB{255, 255, 255}));
    EXPECT_EQ(PixelAt(dst, 2, 3), (TRGB{255, 255, 255}));
}

TEST(Canvas, StretchOntoNarrowerIndexedImageAverages) {
    TBitmap src(2, 1, TPixelFormat::pf24bit);
    std::fill(src.ScanLine(0), src.ScanLine(0) + 3, 0);
    std::fill(src.ScanLine(0) + 3, src.ScanLine(0) + 6, 255);
    TBitmap dst(1, 1, TPixelFormat::pf8bit);
    dst.SetPalette(std::vector<TRGB>{{0, 0, 0}, {128, 128, 128}, {255, 255, 255}});
    // The mean of 0 and 255 is about 127.5, nearest to the entry 128 at index 1. Picking one of
    // the two pixels would give 0 or 2.
    dst.Canvas().StretchDraw(TRect{0, 0, 1, 1}, src);
    EXPECT_EQ(dst.ScanLine(0)[0], 1); // the grey between black and white
}

TEST(Canvas, MonochromeShrinkMergesByAnd) {
    TBitmap src(4, 2, TPixelFormat::pf1bit);
    src.ScanLine(0)[0] = 0b10110000; // white black white white
    src.ScanLine(1)[0] = 0b11110000;
    TBitmap dst(2, 1, TPixelFormat::pf24bit);
    // Each target pixel covers two columns and two rows. The left block holds 1, 0, 1, 1 and gives
    // 0; the right one holds four ones and stays white.
    dst.Canvas().StretchDraw(TRect{0, 0, 2, 1}, src);
    EXPECT_EQ(PixelAt(dst, 0, 0), (TRGB{0, 0, 0}));
    EXPECT_EQ(PixelAt(dst, 1, 0), (TRGB{255, 255, 255}));
    TBitmap mono(2, 1, TPixelFormat::pf1bit);
    mono.Canvas().StretchDraw(TRect{0, 0, 2, 1}, src);
    EXPECT_EQ(mono.ScanLine(0)[0] >> 6, 0b01);
}

TEST(Canvas, FillRectUsesBrushColorAndNearestIndex) {
    TBitmap b(3, 2, TPixelFormat::pf4bit);
    b.Canvas().brushColor = TRGB{250, 0, 0};
    // The right edge, 10, lies past the width of 3 and is clipped. The brush colour is matched to
    // the closest palette entry.
    b.Canvas().FillRect(TRect{1, 0, 10, 1});
    uint8_t idx[3];
    ReadRowIndices(b, 0, 0, 3, idx);
    EXPECT_EQ(idx[0], 15); // the white a new image starts with
    EXPECT_EQ(idx[1], 9);  // red
    EXPECT_EQ(idx[2], 9);
}

TEST(Canvas, DrawingAnImageOntoItselfReadsACopy) {
    TBitmap b = Ramp(4, 1);
    // Pixel 1 held red 10 and now shows source pixel 0; pixel 0 lies outside the rectangle and
    // keeps its value.
    b.Canvas().StretchDraw(TRect{1, 0, 4, 1}, b);
    EXPECT_EQ(PixelAt(b, 0, 0).r, 0);
    EXPECT_EQ(PixelAt(b, 1, 0).r, 0);
}
