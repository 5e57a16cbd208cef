// A GIF's transparent colour through a conversion: opacity once the file is
// read, kept by the size step, opacity again in PNG and WebP outputs and a
// transparent entry in GIF outputs, with or without the 256-colour reduction;
// the background in every other output. The screen a smaller first frame
// leaves is transparent too.
#include "AlphaTestSupport.h"
#include "GifTestSupport.h"

#include "convert/Conversion.h"
#include "convert/SourceLoading.h"
#include "convert/UprightSource.h"
#include "image/Picture.h"
#include "platform/ScriptedPrompts.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vantile {
namespace {

using test::Rgba;

constexpr Rgba kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kWhite{255, 255, 255, 255};

std::filesystem::path WriteGif(const std::filesystem::path& path,
                               const test::Bytes& bytes = test::TransparentGif()) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
}

// The GIF converted with settings, and the output read back.
TBitmap ConvertGif(const ConversionSettings& settings,
                   const test::Bytes& gif = test::TransparentGif()) {
    test::TempDir dir{"vantile-gif-transparency"};
    const auto source = WriteGif(dir / "source.gif", gif);
    const auto output = dir / ("out" + ExtensionOf(settings.OutputFormat));
    ScriptedPrompts prompts;
    EXPECT_EQ(ConvertFile(settings, source, output, prompts,
                          [](const std::filesystem::path&) { return WriteDecision::Write; }),
              ConvertOutcome::Done);
    TPicture back;
    LoadSourceImage(output, back);
    return back.Bitmap();
}

TEST(GifTransparency, TheTransparentColourBecomesOpacityWhenRead) {
    test::TempDir dir{"vantile-gif-transparency"};
    TPicture picture;
    LoadUprightSource(WriteGif(dir / "source.gif"), picture, ConversionSettings{});
    const TBitmap& image = picture.Bitmap();
    ASSERT_TRUE(image.HasAlpha());
    const Rgba clear{255, 255, 255, 0};
    EXPECT_EQ(test::RgbaPixels(image),
              (std::vector<Rgba>{kRed, clear, kBlue, kWhite, kBlue, clear, kRed, kWhite}));
}

TEST(GifTransparency, OutputsWithOpacityOrATransparentEntryKeepIt) {
    const struct {
        OutputFormat format;
        bool reduce;
        int scale; // 1: no size step; else plain stretching to that many times the size
    } cases[] = {
        {OutputFormat::Gif, false, 1},  {OutputFormat::Gif, true, 1},
        {OutputFormat::Png, false, 1},  {OutputFormat::Png, true, 1},
        {OutputFormat::Webp, false, 1}, {OutputFormat::Webp, true, 1},
        {OutputFormat::Gif, false, 4},  {OutputFormat::Png, false, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(FormatRow(c.format).name) + (c.reduce ? " reduced" : "") + " x" +
                     std::to_string(c.scale));
        ConversionSettings settings;
        settings.OutputFormat = c.format;
        settings.Reduce256 = c.reduce;
        settings.WebpLossless = true;
        if (c.scale > 1) {
            settings.SizeChoice = SizeChoice::Custom;
            settings.CustomWidth = 4 * c.scale;
            settings.CustomHeight = 2 * c.scale;
            settings.Bilinear = false;
        }
        const TBitmap back = ConvertGif(settings);
        ASSERT_EQ(back.Width(), 4 * c.scale);
        const auto pixels = test::RgbaPixels(back);
        const auto at = [&](int x, int y) {
            return pixels[static_cast<size_t>((y * c.scale + c.scale / 2) * back.Width() +
                                              x * c.scale + c.scale / 2)];
        };
        EXPECT_EQ(at(0, 0), kRed);
        EXPECT_EQ(at(1, 0)[3], 0);
        EXPECT_EQ(at(1, 1)[3], 0);
        EXPECT_EQ(at(2, 0), kBlue);
        EXPECT_EQ(at(3, 1), kWhite);
        if (c.format == OutputFormat::Gif) {
            EXPECT_GE(back.TransparentIndex(), 0);
        }
    }
}

// A 4 x 3 screen whose only frame, red then blue, is 2 x 1 at (1, 1); blue
// (entry 1) is its transparent colour when the frame says so.
test::Bytes FrameSmallerThanTheScreen(bool blueTransparent) {
    using test::Bytes;
    return test::Concat({test::Text("GIF89a"), Bytes{4, 0, 3, 0, 0x80, 0, 0},
                         Bytes{255, 0, 0, 0, 0, 255},
                         Bytes{0x21, 0xF9, 4, uint8_t(blueTransparent ? 1 : 0), 0, 0, 1, 0},
                         Bytes{0x2C, 1, 0, 1, 0, 2, 0, 1, 0, 0},
                         test::ImageData(2, test::PackCodes(2, {4, 0, 1, 5})), Bytes{0x3B}});
}

// What the first frame does not cover of the screen is transparent, as
// browsers show it, whether or not the frame has a transparent colour.
TEST(GifTransparency, TheScreenAroundASmallerFrameIsTransparent) {
    for (const bool blueTransparent : {false, true}) {
        for (const OutputFormat format : {OutputFormat::Png, OutputFormat::Gif}) {
            SCOPED_TRACE(std::string(FormatRow(format).name) +
                         (blueTransparent ? ", blue transparent" : ""));
            ConversionSettings settings;
            settings.OutputFormat = format;
            const TBitmap back = ConvertGif(settings, FrameSmallerThanTheScreen(blueTransparent));
            ASSERT_EQ(back.Width(), 4);
            ASSERT_EQ(back.Height(), 3);
            const auto pixels = test::RgbaPixels(back);
            for (size_t i = 0; i < pixels.size(); ++i) {
                if (i == 5)
                    EXPECT_EQ(pixels[i], kRed);
                else if (i == 6 && !blueTransparent)
                    EXPECT_EQ(pixels[i], kBlue);
                else
                    EXPECT_EQ(pixels[i][3], 0) << "pixel " << i % 4 << "," << i / 4;
            }
            if (format == OutputFormat::Gif) {
                EXPECT_GE(back.TransparentIndex(), 0);
            }
        }
    }
}

TEST(GifTransparency, OutputsWithoutOpacityShowTheBackground) {
    for (const OutputFormat format : {OutputFormat::Bmp, OutputFormat::Tga, OutputFormat::Pcx}) {
        for (const TRGB background : {TRGB{255, 255, 255}, TRGB{255, 0, 0}, TRGB{0, 128, 0}}) {
            SCOPED_TRACE(FormatRow(format).name);
            ConversionSettings settings;
            settings.OutputFormat = format;
            settings.Background = background;
            const auto pixels = test::RgbaPixels(ConvertGif(settings));
            for (const size_t i : {1, 5})
                EXPECT_EQ(pixels[i], (Rgba{background.r, background.g, background.b, 255})) << i;
            EXPECT_EQ(pixels[0], kRed);
        }
    }
}

// A photo-like picture of far more than 256 colours, with an opaque white
// block and a fully transparent one, written as GIF: the white stays exactly
// white, the transparent block transparent.
TEST(GifTransparency, WhiteStaysWhiteBesideTransparentPixels) {
    const TBitmap image = test::AlphaImage(64, 64, [](int x, int y) {
        if (x < 16 && y < 16)
            return Rgba{255, 255, 255, 255};
        if (x >= 48 && y < 16)
            return Rgba{uint8_t(x * 4), uint8_t(y * 4), 77, 0};
        return Rgba{uint8_t(x * 4), uint8_t(y * 4), uint8_t((x + y) * 2), 255};
    });
    test::TempDir dir{"vantile-gif-transparency"};
    ConversionSettings settings;
    settings.OutputFormat = OutputFormat::Gif;
    TPicture source;
    source.SetGraphic(std::make_unique<TBitmap>(image));
    ScriptedPrompts prompts;
    ASSERT_EQ(ConvertImageTo(settings, source, dir / "out.gif", prompts,
                             [](const std::filesystem::path&) { return WriteDecision::Write; }),
              ConvertOutcome::Done);
    TPicture back;
    LoadSourceImage(dir / "out.gif", back);
    const auto pixels = test::RgbaPixels(back.Bitmap());
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            EXPECT_EQ(pixels[static_cast<size_t>(y * 64 + x)], kWhite) << x << "," << y;
            EXPECT_EQ(pixels[static_cast<size_t>(y * 64 + x + 48)][3], 0) << x + 48 << "," << y;
        }
}

} // namespace
} // namespace vantile
