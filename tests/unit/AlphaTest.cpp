// Opacity from the formats that carry it: kept through the size step and in
// PNG and WebP outputs, a transparent entry in GIF outputs, composited over the
// background in every other output, and given one transparent palette entry
// by the 256-colour reduction.
#include "AlphaTestSupport.h"

#include "convert/Conversion.h"
#include "convert/SourceLoading.h"
#include "formats/gif/ColorStep.h"
#include "image/Canvas.h"
#include "image/Picture.h"
#include "platform/ScriptedPrompts.h"
#include "resample/BilinearResize.h"
#include "support/ConvertNamed.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace vantile {
namespace {

using test::Rgba;

// Four squares of side pixels each: opaque orange, fully transparent green,
// half-transparent black, opaque blue.
TBitmap FourPixels(int side = 1) {
    const Rgba pixels[] = {{255, 128, 0, 255}, {0, 255, 0, 0}, {0, 0, 0, 128}, {0, 0, 255, 255}};
    return test::AlphaImage(2 * side, 2 * side,
                            [&](int x, int y) { return pixels[2 * (y / side) + x / side]; });
}

TPicture Holding(const TBitmap& image) {
    TPicture picture;
    picture.SetGraphic(std::make_unique<TBitmap>(image));
    return picture;
}

TBitmap ConvertAndLoad(const TBitmap& image, OutputFormat format, bool reduce = false,
                       SizeChoice size = SizeChoice::NoResize,
                       TRGB background = TRGB{255, 255, 255}) {
    test::TempDir dir{"vantile-alpha"};
    ConversionSettings settings;
    settings.Background = background;
    settings.OutputFormat = format;
    settings.Reduce256 = reduce;
    settings.SizeChoice = size;
    settings.Bilinear = false;
    settings.WebpLossless = true;
    TPicture source = Holding(image);
    ScriptedPrompts prompts;
    EXPECT_EQ(test::ConvertNamed(settings, source, dir / "picture.png", prompts),
              ConvertOutcome::Done);
    TPicture loaded;
    LoadSourceImage(test::NamedOutput(dir / "picture.png", settings), loaded);
    return loaded.Bitmap();
}

// GIF keeps the fully transparent square as its transparent entry.
TEST(Alpha, FormatsWithoutOpacityShowItOverTheBackground) {
    for (const TRGB background : {TRGB{255, 255, 255}, TRGB{255, 0, 0}})
        for (const OutputFormatRow& row : OutputFormatTable()) {
            if (row.keepsAlpha)
                continue;
            SCOPED_TRACE(std::string(row.name) + " over " + std::to_string(background.g));
            // Squares of 8 x 8, so that JPEG's blocks each hold one colour.
            const std::vector<Rgba> got = test::RgbaPixels(
                ConvertAndLoad(FourPixels(8), row.format, false, SizeChoice::NoResize, background));
            const int slack = row.format == OutputFormat::Jpeg ? 6 : 0;
            const Rgba clear = row.keepsTransparentEntry
                                   ? Rgba{255, 255, 255, 0}
                                   : Rgba{background.r, background.g, background.b, 255};
            // Half-transparent black: half the background, rounded down.
            const Rgba half{uint8_t(background.r / 2), uint8_t(background.g / 2),
                            uint8_t(background.b / 2), 255};
            const Rgba expected[] = {{255, 128, 0, 255}, clear, half, {0, 0, 255, 255}};
            ASSERT_EQ(got.size(), 256u);
            const size_t centres[] = {4 * 16 + 4, 4 * 16 + 12, 12 * 16 + 4, 12 * 16 + 12};
            for (size_t i = 0; i < 4; ++i)
                for (size_t k = 0; k < 4; ++k)
                    EXPECT_NEAR(got[centres[i]][k], expected[i][k], slack)
                        << "square " << i << " channel " << k;
        }
}

TEST(Alpha, PngAndLosslessWebpKeepIt) {
    for (OutputFormat format : {OutputFormat::Png, OutputFormat::Webp}) {
        SCOPED_TRACE(FormatRow(format).name);
        const TBitmap back = ConvertAndLoad(FourPixels(), format);
        EXPECT_TRUE(back.HasAlpha());
        EXPECT_EQ(test::RgbaPixels(back), test::RgbaPixels(FourPixels()));
    }
}

TEST(Alpha, ResizingWeighsColoursByTheirOpacity) {
    // Opaque red beside fully transparent green: no green may show in between.
    const TBitmap source = test::AlphaImage(2, 1, [](int x, int) {
        return x == 0 ? Rgba{255, 0, 0, 255} : Rgba{0, 255, 0, 0};
    });
    TBitmap resized;
    ResizeBilinear(source, resized, 7, 3);
    ASSERT_TRUE(resized.HasAlpha());
    std::set<int> opacities;
    for (const Rgba& p : test::RgbaPixels(resized)) {
        opacities.insert(p[3]);
        if (p[3] > 0) {
            EXPECT_EQ(p[1], 0) << "green bled into a visible pixel";
            EXPECT_GE(p[0], 254);
        }
    }
    EXPECT_GT(opacities.size(), 2u) << "the opacity itself is interpolated";
    // Plain stretching keeps whole pixels with their opacity.
    const TBitmap stretched =
        ConvertAndLoad(FourPixels(), OutputFormat::Png, false, SizeChoice::Size160x100);
    ASSERT_TRUE(stretched.HasAlpha());
    EXPECT_EQ(test::RgbaPixels(stretched).front(), (Rgba{255, 128, 0, 255}));
}

TEST(Alpha, TheColourReductionGivesTransparentPixelsAnEntryOfTheirOwn) {
    // Few colours: a new entry; 300 colours: the two nearest share one.
    for (int colours : {4, 300}) {
        SCOPED_TRACE(colours);
        const TBitmap image = test::AlphaImage(30, 10, [&](int x, int y) {
            const int i = (y * 30 + x) % colours;
            return i == 1 ? Rgba{9, 9, 9, 0}
                          : Rgba{uint8_t(i), uint8_t(i * 7), uint8_t(255 - i / 2), 255};
        });
        TPicture working = Holding(image);
        ReduceTo256Colors(working);
        const TBitmap& reduced = working.Bitmap();
        ASSERT_EQ(reduced.PixelFormat(), TPixelFormat::pf8bit);
        ASSERT_GE(reduced.TransparentIndex(), 0);
        EXPECT_LE(reduced.Palette().size(), 256u);
        const auto before = test::RgbaPixels(image), after = test::RgbaPixels(reduced);
        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_EQ(after[i][3] == 0, before[i][3] == 0) << "pixel " << i;
        // Written as a palette PNG and read back, the transparency stays.
        const TBitmap back = ConvertAndLoad(image, OutputFormat::Png, true);
        EXPECT_EQ(test::RgbaPixels(back)[1][3], 0);
        EXPECT_EQ(test::RgbaPixels(back)[0][3], 255);
    }
}

TEST(Alpha, DrawingAnImageWithOpacityOnAnotherImageComposites) {
    TBitmap canvas(2, 2, TPixelFormat::pf24bit);
    canvas.Canvas().Draw(0, 0, FourPixels());
    EXPECT_EQ(test::RgbaPixels(canvas)[1], (Rgba{255, 255, 255, 255}));
    TBitmap copy = FourPixels();
    copy.CompositeOverWhite();
    EXPECT_FALSE(copy.HasAlpha());
    EXPECT_EQ(copy.PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_EQ(test::RgbaPixels(copy)[2], (Rgba{127, 127, 127, 255}));
}

} // namespace
} // namespace vantile
