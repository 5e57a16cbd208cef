// The raster image: sizes, strides, storage, pixel formats, palettes and limits.
#include "image/Bitmap.h"
#include "image/PixelRows.h"
#include "platform/Errors.h"
#include "support/ReaderTests.h"

#include <gtest/gtest.h>

using namespace vantile;

namespace {

using vantile::test::PixelAt;

// Goes through the row writer with bytes in blue, green, red order, so one helper serves the 24-,
// 16- and 15-bit images below without knowing how they pack a pixel.
void SetPixel(TBitmap& b, int x, int y, TRGB c) {
    const uint8_t bgr[3] = {c.b, c.g, c.r};
    WriteRowBGR(b, y, x, 1, bgr, nullptr);
}

constexpr TRGB kWhite{255, 255, 255};

} // namespace

TEST(Bitmap, WidthThenHeightGivesWhiteDeviceImage) {
    TBitmap b;
    EXPECT_FALSE(b.HasPixelFormat());
    b.SetWidth(100);
    EXPECT_TRUE(b.Bits().empty()); // only a width: no pixels yet
    b.SetHeight(50);
    EXPECT_EQ(b.PixelFormat(), TPixelFormat::pfDevice);
    EXPECT_EQ(b.Width(), 100);
    EXPECT_EQ(b.Height(), 50);
    // 100 pixels of 3 bytes make 300 bytes, already a multiple of four, so this range is one full
    // stored row with no padding in it.
    for (uint8_t byte : b.Bits().subspan(0, 300))
        ASSERT_EQ(byte, 255);
    EXPECT_EQ(PixelAt(b, 99, 49), kWhite);
}

TEST(Bitmap, SizeChangeKeepsTopLeftAndFillsWhite) {
    TBitmap b(10, 10, TPixelFormat::pf24bit);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            SetPixel(b, x, y, TRGB{static_cast<uint8_t>(x), static_cast<uint8_t>(y), 7});
    // The row stride moves from 32 bytes to 60 here and to 16 at width 5, so old rows must be
    // copied one by one; a block copy would shear the picture.
    b.SetWidth(20);
    EXPECT_EQ(PixelAt(b, 9, 9), (TRGB{9, 9, 7}));
    EXPECT_EQ(PixelAt(b, 10, 0), kWhite);
    EXPECT_EQ(PixelAt(b, 19, 9), kWhite);
    b.SetWidth(5);
    EXPECT_EQ(b.Width(), 5);
    EXPECT_EQ(PixelAt(b, 4, 3), (TRGB{4, 3, 7}));
    EXPECT_EQ(b.PixelFormat(), TPixelFormat::pf24bit);
}

TEST(Bitmap, SizeChangeOfPackedRowsKeepsPartialBytes) {
    TBitmap b(3, 1, TPixelFormat::pf1bit);
    b.ScanLine(0)[0] = 0b01000000; // black, white, black
    // Ten pixels need a second byte, but pixels 3 to 7 share the first one with the old pixels.
    // The white fill therefore has to start in mid-byte, at bit 4, without touching the three bits
    // before it.
    b.SetWidth(10);
    uint8_t idx[10];
    ReadRowIndices(b, 0, 0, 10, idx);
    EXPECT_EQ(std::vector<uint8_t>(idx, idx + 10),
              (std::vector<uint8_t>{0, 1, 0, 1, 1, 1, 1, 1, 1, 1}));
}

// The row's bits are rounded up to bytes, then to a multiple of four: 33 one-bit pixels take 5
// bytes and so 8, 9 four-bit pixels also 5 and so 8, 3 pixels of 24 bits take 9 and so 12.
TEST(Bitmap, StridesArePaddedToFourBytes) {
    struct Case {
        TPixelFormat format;
        int width;
        size_t stride;
    } cases[] = {
        {TPixelFormat::pf24bit, 3, 12}, {TPixelFormat::pf1bit, 3, 4},
        {TPixelFormat::pf1bit, 33, 8},  {TPixelFormat::pf4bit, 9, 8},
        {TPixelFormat::pf8bit, 5, 8},   {TPixelFormat::pf15bit, 3, 8},
        {TPixelFormat::pf32bit, 3, 12}, {TPixelFormat::pfDevice, 1, 4},
    };
    for (const Case& c : cases) {
        TBitmap b(c.width, 2, c.format);
        EXPECT_EQ(b.Stride(), c.stride) << "width " << c.width;
        EXPECT_EQ(b.Bits().size(), 2 * c.stride);
    }
}

TEST(Bitmap, RowsAreStoredBottomUpAndReachedInPlace) {
    TBitmap b(2, 3, TPixelFormat::pf8bit);
    EXPECT_EQ(b.ScanLine(2), b.Bits().data());
    EXPECT_EQ(b.ScanLine(0), b.Bits().data() + 2 * b.Stride());
    b.ScanLine(1)[1] = 42;
    // The middle of three rows lies one stride from the start whichever end is counted from; the
    // two pointer checks above are what fix the direction.
    EXPECT_EQ(b.Bits()[b.Stride() + 1], 42);
}

TEST(Bitmap, ErrorsCarryTheirMessages) {
    TBitmap b(4, 4, TPixelFormat::pf24bit);
    try {
        // Rows run from 0 to 3 here, so 4 is the first index past the end.
        b.ScanLine(4);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Indice ligne hors limites");
    }
    EXPECT_THROW(b.ScanLine(-1), ERangeError);
    try {
        // A custom layout needs bit masks, which this call cannot supply; SetCustomLayout takes
        // them. The refusal must leave the old format in place.
        b.SetPixelFormat(TPixelFormat::pfCustom);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Format de pixel incorrect");
    }
    EXPECT_EQ(b.PixelFormat(), TPixelFormat::pf24bit);
}

TEST(Bitmap, SameFormatLeavesPixelsAndIndexedToTrueColorKeepsColors) {
    TBitmap b(3, 2, TPixelFormat::pf24bit);
    SetPixel(b, 1, 1, TRGB{1, 2, 3});
    const uint8_t* before = b.Bits().data();
    b.SetPixelFormat(TPixelFormat::pf24bit);
    // An unchanged data pointer shows that asking for the current format neither converts nor
    // reallocates.
    EXPECT_EQ(b.Bits().data(), before);

    TBitmap p(4, 1, TPixelFormat::pf8bit);
    p.SetPalette(std::vector<TRGB>{{10, 20, 30}, {1, 2, 3}, {200, 100, 50}, {7, 7, 7}});
    // The indices run backwards so that a pixel's position never equals its palette entry; copying
    // by position would give the wrong colours.
    const uint8_t idx[4] = {3, 2, 1, 0};
    WriteRowIndices(p, 0, 0, 4, idx);
    p.SetPixelFormat(TPixelFormat::pf24bit);
    EXPECT_TRUE(p.Palette().empty());
    EXPECT_EQ(PixelAt(p, 0, 0), (TRGB{7, 7, 7}));
    EXPECT_EQ(PixelAt(p, 1, 0), (TRGB{200, 100, 50}));
    EXPECT_EQ(PixelAt(p, 3, 0), (TRGB{10, 20, 30}));
}

TEST(Bitmap, NarrowingTakesNearestColorOfTheFixedPalettes) {
    TBitmap b(3, 1, TPixelFormat::pf24bit);
    SetPixel(b, 0, 0, TRGB{130, 2, 0});     // near maroon
    SetPixel(b, 1, 0, TRGB{250, 250, 250}); // near white
    SetPixel(b, 2, 0, TRGB{190, 190, 195}); // near silver
    TBitmap four(b);
    four.SetPixelFormat(TPixelFormat::pf4bit);
    EXPECT_EQ(four.Palette().size(), 16u);
    uint8_t idx[3];
    // Entry 1 is maroon, 15 white and 8 silver in the expected 16-colour order.
    ReadRowIndices(four, 0, 0, 3, idx);
    EXPECT_EQ(idx[0], 1);
    EXPECT_EQ(idx[1], 15);
    EXPECT_EQ(idx[2], 8);

    TBitmap eight(b);
    eight.SetPixelFormat(TPixelFormat::pf8bit);
    EXPECT_EQ(eight.Palette(),
              std::vector<TRGB>(HalftonePalette256().begin(), HalftonePalette256().end()));

    TBitmap mono(b);
    mono.SetPixelFormat(TPixelFormat::pf1bit);
    EXPECT_EQ(mono.Palette(), (std::vector<TRGB>{{0, 0, 0}, {255, 255, 255}}));
    // 190 lies 65 from white and 190 from black, so the light grey goes to entry 1, while the dark
    // red goes to black.
    ReadRowIndices(mono, 0, 0, 3, idx);
    EXPECT_EQ(idx[0], 0);
    EXPECT_EQ(idx[1], 1);
    EXPECT_EQ(idx[2], 1);
}

TEST(Bitmap, SixteenAndFifteenBitLayouts) {
    TBitmap b(1, 1, TPixelFormat::pf16bit);
    SetPixel(b, 0, 0, TRGB{255, 0, 255});
    // The low byte comes first. Full red is 31 << 11 = 0xF800 and full blue is 0x001F, together
    // 0xF81F.
    EXPECT_EQ(b.ScanLine(0)[0] | (b.ScanLine(0)[1] << 8), 0xF81F);
    TBitmap c(1, 1, TPixelFormat::pf15bit);
    SetPixel(c, 0, 0, TRGB{0, 255, 0});
    EXPECT_EQ(c.ScanLine(0)[0] | (c.ScanLine(0)[1] << 8), 0x03E0);
    // Five full bits must widen to 255, not to 248 as a plain shift left by three would give.
    EXPECT_EQ(PixelAt(c, 0, 0), (TRGB{0, 255, 0}));
}

TEST(Bitmap, CustomLayoutReadsThroughItsMasks) {
    TBitmap b;
    // The word is stored low byte first, so the red mask's top byte is p[3]. Byte 0 belongs to no
    // mask and must not influence the colour.
    b.SetCustomLayout(1, 1, 32, TBitFields{0xFF000000, 0x00FF0000, 0x0000FF00});
    EXPECT_EQ(b.PixelFormat(), TPixelFormat::pfCustom);
    EXPECT_EQ(b.BitsPerPixel(), 32);
    uint8_t* p = b.ScanLine(0);
    p[3] = 0x11; // red
    p[2] = 0x22; // green
    p[1] = 0x33; // blue
    EXPECT_EQ(PixelAt(b, 0, 0), (TRGB{0x11, 0x22, 0x33}));
}

TEST(Bitmap, CopiesAreIndependent) {
    TBitmap a(2, 2, TPixelFormat::pf24bit);
    TBitmap b(a);
    SetPixel(b, 0, 0, TRGB{1, 2, 3});
    EXPECT_EQ(PixelAt(a, 0, 0), kWhite);
    TBitmap c;
    c.Assign(&b);
    SetPixel(b, 0, 0, TRGB{9, 9, 9});
    EXPECT_EQ(PixelAt(c, 0, 0), (TRGB{1, 2, 3}));
    // Assigning null empties the target and drops its pixel format, as in a newly constructed
    // bitmap.
    c.Assign(nullptr);
    EXPECT_TRUE(c.Empty());
    EXPECT_FALSE(c.HasPixelFormat());
}

TEST(Bitmap, PixelLimitRefusesHugeGridsWithoutAllocating) {
    TBitmap b(4, 4, TPixelFormat::pf24bit);
    try {
        // The product is 4294836225 pixels, more than a signed 32-bit integer can hold.
        b.SetSize(65535, 65535);
        FAIL();
    } catch (const EOutOfMemory& e) {
        EXPECT_NE(e.Message().find("65535 x 65535"), std::string::npos);
    }
    EXPECT_EQ(b.Width(), 4); // the image keeps its state
    const int64_t old = TBitmap::MaxPixels();
    // The limit is static and so shared with other tests in this process, hence the restore below.
    // It is inclusive: 11 x 10 = 110 is refused, 10 x 10 = 100 passes.
    TBitmap::SetMaxPixels(100);
    EXPECT_THROW(TBitmap(11, 10, TPixelFormat::pf8bit), EOutOfMemory);
    EXPECT_NO_THROW(TBitmap(10, 10, TPixelFormat::pf8bit));
    TBitmap::SetMaxPixels(old);
    EXPECT_THROW(b.SetSize(-1, 3), ERangeError);
}
