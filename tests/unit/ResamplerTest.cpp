// The resampler: where edges land, what survives above the new Nyquist
// frequency, pictures left alone at their size, flat pictures kept flat, and
// the shapes and pixel kinds it takes.
#include "resample/Resampler.h"
#include "image/Bitmap.h"
#include "resample/Sharpen.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <random>
#include <tuple>

using namespace vantile;

namespace {

constexpr ResizeFilter kFilters[] = {ResizeFilter::Lanczos3, ResizeFilter::Linear};

TBitmap Filled(int w, int h, uint8_t b, uint8_t g, uint8_t r) {
    TBitmap image(w, h, TPixelFormat::pf24bit);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = image.ScanLine(y) + 3 * x;
            p[0] = b;
            p[1] = g;
            p[2] = r;
        }
    return image;
}

TBitmap Resized(const TBitmap& source, int w, int h, ResizeFilter filter) {
    TBitmap out;
    Resample(source, out, w, h, filter);
    EXPECT_EQ(out.Width(), w);
    EXPECT_EQ(out.Height(), h);
    return out;
}

// Where a dark box's two edges lie along a line of `size` samples, from the
// darkness on each side of the middle: the box ends where the darkness
// before the middle (after it) runs out.
std::pair<double, double> Edges(const TBitmap& image, bool alongRow, int at) {
    const int size = alongRow ? image.Width() : image.Height();
    double before = 0, after = 0;
    for (int i = 0; i < size; ++i) {
        const uint8_t v = alongRow ? image.ScanLine(at)[3 * i] : image.ScanLine(i)[3 * at];
        (i < size / 2 ? before : after) += (255 - v) / 255.0;
    }
    return {size / 2 - before, size / 2 + after};
}

} // namespace

// A black square of half the side in the middle of a white picture must land
// at a quarter and three quarters of the result, whatever the ratio: the
// pixel centres map to pixel centres, with no half-pixel shift.
TEST(Resampler, EdgesLandWhereTheyShouldOnBothAxes) {
    for (const ResizeFilter filter : kFilters)
        for (const double ratio : {2.0, 5.0, 7.3}) {
            const int out = 200, side = static_cast<int>(std::lround(out * ratio));
            TBitmap source = Filled(side, side, 255, 255, 255);
            for (int y = side / 4; y < 3 * side / 4; ++y)
                std::fill_n(source.ScanLine(y) + 3 * (side / 4), 3 * (side / 2), 0);
            const TBitmap result = Resized(source, out, out, filter);
            SCOPED_TRACE(testing::Message() << FilterName(filter) << " at " << ratio);
            for (const bool alongRow : {true, false}) {
                const auto [first, last] = Edges(result, alongRow, out / 2);
                EXPECT_NEAR(first, 50.0, 0.1);
                EXPECT_NEAR(last, 150.0, 0.1);
            }
        }
}

// A zone plate reduced 5 times: its rings beyond the new Nyquist frequency
// must average out to grey instead of folding into false rings.
TEST(Resampler, ZonePlateKeepsNoFalseRingsAfterAFivefoldReduction) {
    const int w = 2000, h = 1500, ow = 400, oh = 300;
    TBitmap plate(w, h, TPixelFormat::pf24bit);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double dx = x - (w - 1) / 2.0, dy = y - (h - 1) / 2.0;
            const double v =
                128 + 100 * std::cos(std::numbers::pi * (dx * dx + dy * dy) / (w * 5 / 4.0));
            std::fill_n(plate.ScanLine(y) + 3 * x, 3, static_cast<uint8_t>(std::lround(v)));
        }
    // The plate's frequency at r is r / 2500 cycles a pixel: the result's
    // Nyquist (0.1) falls at r = 250 source pixels, 50 result pixels.
    for (const ResizeFilter filter : kFilters) {
        const TBitmap result = Resized(plate, ow, oh, filter);
        double sum = 0, squares = 0;
        int n = 0;
        for (int y = 0; y < oh; ++y)
            for (int x = 0; x < ow; ++x) {
                const double dx = x - (ow - 1) / 2.0, dy = y - (oh - 1) / 2.0;
                if (dx * dx + dy * dy <= 75.0 * 75.0)
                    continue;
                const double v = result.ScanLine(y)[3 * x];
                sum += v;
                squares += v * v;
                ++n;
            }
        const double mean = sum / n;
        EXPECT_LE(std::sqrt(squares / n - mean * mean), 5.0) << FilterName(filter);
    }
}

// At its own size a picture comes back unchanged, opacity and translucent
// colours included; through the row-by-row interface too.
TEST(Resampler, SameSizeGivesTheSamePixels) {
    std::mt19937 random(7);
    TBitmap colours(37, 23, TPixelFormat::pf24bit);
    TBitmap translucent(37, 23, TPixelFormat::pf32bit);
    translucent.SetHasAlpha(true);
    for (TBitmap* image : {&colours, &translucent})
        for (uint8_t& b : image->Bits())
            b = static_cast<uint8_t>(random());
    for (const ResizeFilter filter : kFilters) {
        for (const TBitmap* image : {&colours, &translucent}) {
            const TBitmap same = Resized(*image, 37, 23, filter);
            for (int y = 0; y < 23; ++y)
                ASSERT_TRUE(std::equal(image->ScanLine(y),
                                       image->ScanLine(y) + 37 * image->BitsPerPixel() / 8,
                                       same.ScanLine(y)));
        }
        TResampler rows(filter, 3, 37, 23, 37, 23);
        for (int y = 0; y < 23; ++y) {
            std::copy_n(colours.ScanLine(y), 37 * 3, rows.Row(y));
            rows.RowFilled(y);
        }
        const TBitmap same = rows.TakeResult();
        for (int y = 0; y < 23; ++y)
            ASSERT_TRUE(
                std::equal(colours.ScanLine(y), colours.ScanLine(y) + 37 * 3, same.ScanLine(y)));
    }
}

// Sizes from one pixel to thousands, reductions and enlargements, whole and
// odd ratios, for colour, grey and translucent pictures: the result has the
// size asked for, and a flat picture stays flat up to its border.
TEST(Resampler, FlatPicturesStayFlatForEveryShape) {
    const std::tuple<int, int, int, int> shapes[] = {
        {1, 1, 1, 1},      {1, 1, 5, 3},       {7, 1, 1, 7},         {3000, 2, 1, 1},
        {10, 10, 3000, 4}, {1000, 999, 7, 13}, {640, 480, 800, 600}, {4001, 3, 37, 3},
        {2, 5000, 2, 9},   {33, 33, 10, 10},
    };
    TBitmap grey(1, 1, TPixelFormat::pf8bit);
    std::vector<TRGB> greys(256);
    for (int i = 0; i < 256; ++i)
        greys[static_cast<size_t>(i)] = TRGB{uint8_t(i), uint8_t(i), uint8_t(i)};
    for (const ResizeFilter filter : kFilters)
        for (const auto& [sw, sh, w, h] : shapes)
            for (int kind = 0; kind < 3; ++kind) {
                SCOPED_TRACE(testing::Message() << FilterName(filter) << " " << sw << "x" << sh
                                                << " to " << w << "x" << h << " kind " << kind);
                TBitmap source;
                if (kind == 0) {
                    source = Filled(sw, sh, 40, 150, 222);
                } else if (kind == 1) {
                    source = TBitmap(sw, sh, TPixelFormat::pf8bit);
                    source.SetPalette(greys);
                    std::fill(source.Bits().begin(), source.Bits().end(), uint8_t{93});
                } else {
                    source = TBitmap(sw, sh, TPixelFormat::pf32bit);
                    source.SetHasAlpha(true);
                    for (int y = 0; y < sh; ++y)
                        for (int x = 0; x < sw; ++x) {
                            uint8_t* p = source.ScanLine(y) + 4 * x;
                            p[0] = 200, p[1] = 100, p[2] = 0, p[3] = 255;
                        }
                }
                const TBitmap result = Resized(source, w, h, filter);
                ASSERT_EQ(result.HasAlpha(), kind == 2);
                const int c = kind == 2 ? 4 : 3;
                const std::array<uint8_t, 4> expected =
                    kind == 0   ? std::array<uint8_t, 4>{40, 150, 222}
                    : kind == 1 ? std::array<uint8_t, 4>{93, 93, 93}
                                : std::array<uint8_t, 4>{200, 100, 0, 255};
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        ASSERT_TRUE(std::equal(expected.begin(), expected.begin() + c,
                                               result.ScanLine(y) + c * x))
                            << "at " << x << "," << y;
            }
}

// An opaque red disc on a transparent black ground: the reduced edge fades in
// opacity but keeps its red, with no dark fringe.
TEST(Resampler, TranslucentEdgesKeepTheirColour) {
    TBitmap source(300, 300, TPixelFormat::pf32bit);
    source.SetHasAlpha(true);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x) {
            uint8_t* p = source.ScanLine(y) + 4 * x;
            const bool inside = (x - 150) * (x - 150) + (y - 150) * (y - 150) < 100 * 100;
            p[0] = p[1] = 0;
            p[2] = p[3] = inside ? 255 : 0;
        }
    for (const ResizeFilter filter : kFilters) {
        const TBitmap result = Resized(source, 91, 91, filter);
        int partial = 0;
        for (int y = 0; y < 91; ++y)
            for (int x = 0; x < 91; ++x) {
                const uint8_t* p = result.ScanLine(y) + 4 * x;
                if (p[3] < 16) // too faint for its colour to be exact
                    continue;
                partial += p[3] < 255;
                EXPECT_GE(p[2], 240) << x << "," << y;
                EXPECT_LE(std::max(p[0], p[1]), 15) << x << "," << y;
            }
        EXPECT_GT(partial, 0);
    }
}

// A JPEG decoded at 1/8 gives 126 rows for 1001: the resampler told that
// they cover 125.125 puts the picture's edges where the full decode would.
TEST(Resampler, RowsThatCoverLessThanTheirNumberKeepEdgesInPlace) {
    const int side = 126, out = 50;
    TBitmap source = Filled(side, side, 255, 255, 255);
    // A box from 31.28 to 93.84 of the 125.125 covered: a quarter and three quarters.
    for (int y = 31; y < 94; ++y)
        std::fill_n(source.ScanLine(y) + 3 * 31, 3 * 63, 0);
    TResampler rows(ResizeFilter::Lanczos3, 3, side, side, out, out, 125.125, 125.125);
    for (int y = 0; y < side; ++y) {
        std::copy_n(source.ScanLine(y), 3 * side, rows.Row(y));
        rows.RowFilled(y);
    }
    const TBitmap result = rows.TakeResult();
    const auto [first, last] = Edges(result, true, out / 2);
    EXPECT_NEAR(first, 31 * out / 125.125, 0.1);
    EXPECT_NEAR(last, 94 * out / 125.125, 0.1);
}

TEST(Resampler, SharpeningRaisesContrastAtEdgesOnlyAndLeavesFlatAreas) {
    TBitmap image = Filled(20, 10, 100, 100, 100);
    for (int y = 0; y < 10; ++y)
        std::fill_n(image.ScanLine(y) + 3 * 10, 30, 160);
    SharpenAfterReduction(image);
    for (int y = 0; y < 10; ++y) {
        EXPECT_EQ(image.ScanLine(y)[0], 100);      // flat, border included
        EXPECT_LT(image.ScanLine(y)[3 * 9], 100);  // darker beside the edge
        EXPECT_GT(image.ScanLine(y)[3 * 10], 160); // lighter beside it
        EXPECT_EQ(image.ScanLine(y)[3 * 19], 160);
    }
}

// The bytes of a resize are pinned: integer weights computed without libm's
// sine give the same pixels on every machine, whichever vector code runs.
TEST(Resampler, GivesTheSameBytesEverywhere) {
    TBitmap noise(97, 61, TPixelFormat::pf24bit);
    std::mt19937 random(11);
    for (int y = 0; y < 61; ++y)
        for (int x = 0; x < 97 * 3; ++x)
            noise.ScanLine(y)[x] = static_cast<uint8_t>(random());
    uint64_t hash = 14695981039346656037u; // FNV-1a over every result's pixels
    for (const ResizeFilter filter : kFilters)
        for (const auto& [w, h] : {std::pair{31, 23}, std::pair{150, 101}, std::pair{13, 60}}) {
            const TBitmap result = Resized(noise, w, h, filter);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < 3 * w; ++x)
                    hash = (hash ^ result.ScanLine(y)[x]) * 1099511628211u;
        }
    EXPECT_EQ(hash, 3086132144546400956u);
}
