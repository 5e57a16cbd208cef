// The bilinear resize: sample positions, inverse-distance weights, truncation.
#include "image/Bitmap.h"
#include "resample/BilinearResize.h"

#include <gtest/gtest.h>

#include <random>

using namespace vantile;

namespace {

// Writes each grey to all three channel bytes, so Greys can judge a pixel by its first byte alone.
TBitmap GreyRow(std::initializer_list<uint8_t> greys) {
    TBitmap b(static_cast<int>(greys.size()), 1, TPixelFormat::pf24bit);
    int x = 0;
    for (uint8_t g : greys) {
        std::fill_n(b.ScanLine(0) + 3 * x, 3, g);
        ++x;
    }
    return b;
}

std::vector<int> Greys(const TBitmap& b, int row = 0) {
    std::vector<int> out;
    for (int x = 0; x < b.Width(); ++x)
        out.push_back(b.ScanLine(row)[3 * x]);
    return out;
}

// Bytes lie blue, green, red in memory; the swap lets a test state its colours as red, green,
// blue.
TRGB Pixel(const TBitmap& b, int x, int y) {
    const uint8_t* p = b.ScanLine(y) + 3 * x;
    return TRGB{p[2], p[1], p[0]};
}

} // namespace

TEST(ResizeBilinear, HalvingAndDoublingSampleHalfAPixelUpLeft) {
    TBitmap half = GreyRow({0, 100, 200, 250});
    ResizeBilinear(half, 2, 1);
    // Target x samples source x * 4 / 2 - 0.5, held at 0 below the edge: x = 0 gives -0.5 and
    // reads 0, x = 1 gives 1.5 and reads (100 + 200) / 2 = 150.
    EXPECT_EQ(Greys(half), (std::vector<int>{0, 150}));
    TBitmap twice = GreyRow({0, 255});
    ResizeBilinear(twice, 4, 1);
    // With a step of 2 / 4 the samples are -0.5, 0, 0.5 and 1; the third is 127.5, truncated to
    // 127.
    EXPECT_EQ(Greys(twice), (std::vector<int>{0, 0, 127, 255}));
    EXPECT_EQ(twice.PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_TRUE(twice.Palette().empty());
}

TEST(ResizeBilinear, FourNeighboursUseInverseDistanceNotBilinearProducts) {
    TBitmap b(2, 2, TPixelFormat::pf24bit);
    std::fill_n(b.Bits().data(), b.Bits().size(), 0);
    b.ScanLine(0)[2] = 255; // top-left red
    b.ScanLine(1)[1] = 255; // bottom-left green
    ResizeBilinear(b, 4, 4);
    // Both axes sample 2 * 2 / 4 - 0.5 = 0.5, equally far from the four pixels, so each counts a
    // quarter: 255 / 4 = 63.75 becomes 63.
    EXPECT_EQ(Pixel(b, 2, 2), (TRGB{63, 63, 0}));
}

TEST(ResizeBilinear, SameSizeAveragesTowardsTheTopLeft) {
    TBitmap b(3, 2, TPixelFormat::pf24bit);
    const uint8_t g[2][3] = {{0, 100, 201}, {50, 10, 30}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            std::fill_n(b.ScanLine(y) + 3 * x, 3, g[y][x]);
    ResizeBilinear(b, 3, 2);
    // Row 0 samples above the top edge and is held there, so only x blends: (100 + 201) / 2 =
    // 150.5 becomes 150.
    EXPECT_EQ(Greys(b, 0), (std::vector<int>{0, 50, 150}));
    // Row 1 samples y = 0.5: the truncated mean of the 2 x 2 block up and left.
    EXPECT_EQ(Greys(b, 1)[0], 25);
    EXPECT_EQ(Greys(b, 1)[2], (100 + 201 + 10 + 30) / 4);
}

TEST(ResizeBilinear, SourceFormatsWidenByShiftingAndMonochromeIgnoresItsPalette) {
    TBitmap fifteen(1, 1, TPixelFormat::pf15bit);
    fifteen.ScanLine(0)[0] = 0xFF;
    fifteen.ScanLine(0)[1] = 0x7F;
    ResizeBilinear(fifteen, 3, 2);
    // The two bytes make 0x7FFF, three 5-bit values of 31, and 31 << 3 = 248. In the 16-bit case
    // below green has six bits: 63 << 2 = 252.
    EXPECT_EQ(Pixel(fifteen, 2, 1), (TRGB{248, 248, 248}));
    TBitmap sixteen(1, 1, TPixelFormat::pf16bit);
    sixteen.ScanLine(0)[0] = 0xFF;
    sixteen.ScanLine(0)[1] = 0xFF;
    ResizeBilinear(sixteen, 1, 1);
    EXPECT_EQ(Pixel(sixteen, 0, 0), (TRGB{248, 252, 248}));
    TBitmap mono(2, 1, TPixelFormat::pf1bit);
    mono.SetPalette(std::vector<TRGB>{{255, 0, 0}, {0, 0, 255}});
    // The high bit is the leftmost pixel: pixel 0 is clear, pixel 1 set. Red or blue in the result
    // would mean the palette was used.
    mono.ScanLine(0)[0] = 0b01000000;
    ResizeBilinear(mono, 2, 1);
    EXPECT_EQ(Pixel(mono, 0, 0), (TRGB{0, 0, 0}));
    EXPECT_EQ(Pixel(mono, 1, 0), (TRGB{127, 127, 127})); // x = 0.5 between black and white
}

TEST(ResizeBilinear, OnePixelFillsAnySizeAndThreadsChangeNothing) {
    TBitmap one(1, 1, TPixelFormat::pf24bit);
    one.ScanLine(0)[0] = 9;
    one.ScanLine(0)[1] = 8;
    one.ScanLine(0)[2] = 7;
    ResizeBilinear(one, 5, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            ASSERT_EQ(Pixel(one, x, y), (TRGB{7, 8, 9}));

    // Rows split over threads give the bytes of a single-thread run.
    TBitmap noise(97, 61, TPixelFormat::pf24bit);
    std::mt19937 random(5);
    for (uint8_t& byte : noise.Bits())
        byte = static_cast<uint8_t>(random());
    TBitmap serial, parallel;
    ResizeBilinear(noise, serial, 300, 203, 1);
    // 203 rows do not divide evenly by 3, so the split has a remainder to cover.
    ResizeBilinear(noise, parallel, 300, 203, 3);
    EXPECT_TRUE(std::equal(serial.Bits().begin(), serial.Bits().end(), parallel.Bits().begin(),
                           parallel.Bits().end()));
}
