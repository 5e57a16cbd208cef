// WebP through libwebp: lossless files keep every pixel, lossy ones stay close,
// an animation gives its first frame, and Pillow reads what we write.
#include "AlphaTestSupport.h"
#include "WriterTestSupport.h"

#include "../support/LoadFailure.h"
#include "formats/webp/WebpImage.h"
#include "image/Picture.h"
#include "platform/Stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace vantile {
namespace {

using test::Rgba;

// Decodes from memory through the graphic's own stream loader, so a test passes the same path as a
// loaded file. A failed load leaves as an exception, which the damage test turns into a message.
TBitmap LoadWebp(const std::vector<uint8_t>& bytes) {
    TSpanStream stream(bytes);
    TWebPGraphic webp;
    webp.LoadFromStream(stream);
    return webp;
}

std::vector<uint8_t> SaveWebp(const TBitmap& image, TWebpOptions options) {
    TMemoryStream out;
    WriteWebp(image, out, options);
    return out.Data();
}

// Builds a 24-bit picture, three bytes per pixel, with no alpha channel. The casts wrap modulo
// 256: at x = 112 the first byte is 1008 - 768 = 240. Large sizes therefore contain sharp jumps,
// which suits exact comparison but not a lossy tolerance.
TBitmap Opaque(int w, int h) {
    TBitmap image(w, h, TPixelFormat::pf24bit);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = image.ScanLine(y) + 3 * x;
            p[0] = uint8_t(x * 9);
            p[1] = uint8_t(y * 23);
            p[2] = uint8_t(128 + x - y);
        }
    return image;
}

// Colours under the fully transparent pixels too: lossless keeps them.
TBitmap Translucent(int w, int h) {
    // Alpha is 0 in columns 0, 4, 8 and so on; elsewhere it cycles by row through 63, 127, 191 and
    // 255. Pixel (0, 0) is thus fully transparent at any size, even 1 x 1.
    return test::AlphaImage(w, h, [](int x, int y) {
        return Rgba{uint8_t(x * 30), uint8_t(y * 40), uint8_t(x ^ y),
                    uint8_t(x % 4 == 0 ? 0 : 64 * (y % 4) + 63)};
    });
}

// Row 0 and column 0 use entry 0, since x * y is 0 there. The transparent entry 2 first appears at
// (2, 1) and (1, 2), so a 1 x 1 picture is wholly opaque.
TBitmap IndexedTransparent(int w, int h) {
    TBitmap image(w, h, TPixelFormat::pf8bit);
    image.SetPalette(std::vector<TRGB>{{10, 20, 30}, {200, 100, 0}, {255, 255, 255}});
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.ScanLine(y)[x] = static_cast<uint8_t>((x * y) % 3);
    image.SetTransparentIndex(2);
    return image;
}

struct Case {
    const char* name;
    std::function<TBitmap(int, int)> make;
    bool alpha; // at least 3 x 5
};

const Case kCases[] = {
    {"rgb", Opaque, false},
    {"rgba", Translucent, true},
    {"indexed with a transparent entry", IndexedTransparent, true},
};

TEST(Webp, LosslessRoundTripsKeepEveryPixel) {
    for (const Case& c : kCases)
        for (auto [w, h] : {std::pair{1, 1}, std::pair{3, 5}, std::pair{113, 57}}) {
            SCOPED_TRACE(testing::Message() << c.name << " " << w << "x" << h);
            const TBitmap image = c.make(w, h);
            const TBitmap back = LoadWebp(SaveWebp(image, {.lossless = true}));
            ASSERT_EQ(back.Width(), w);
            ASSERT_EQ(back.Height(), h);
            // A picture whose pixels are all opaque is written without alpha.
            const auto pixels = test::RgbaPixels(image);
            // The expected alpha comes from the pixels, not from the case's flag, because the
            // indexed picture has no transparent pixel at 1 x 1. The flag is checked only at the
            // wider sizes, where it guards against a generator that stops producing transparency.
            const bool seeThrough = std::any_of(pixels.begin(), pixels.end(),
                                                [](const Rgba& p) { return p[3] != 255; });
            EXPECT_EQ(back.HasAlpha(), seeThrough);
            if (w > 1) {
                EXPECT_EQ(seeThrough, c.alpha) << "the case has the opacity it should";
            }
            EXPECT_EQ(test::RgbaPixels(back), test::RgbaPixels(image));
        }
}

TEST(Webp, LossyFilesFollowTheQualityAndStayClose) {
    // A smooth picture: lossy coding keeps it within a few levels.
    TBitmap image(64, 48, TPixelFormat::pf24bit);
    // No channel wraps here: the maxima are 126, 141 and 159. Keep it so if the size changes, as a
    // wrap would add hard edges that lossy coding blurs and raise the mean error.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            uint8_t* p = image.ScanLine(y) + 3 * x;
            p[0] = uint8_t(x * 2);
            p[1] = uint8_t(y * 3);
            p[2] = uint8_t(128 + x / 2);
        }
    const auto rough = SaveWebp(image, {.quality = 10}), fine = SaveWebp(image, {.quality = 95});
    EXPECT_LT(rough.size(), fine.size());
    const auto original = test::RgbaPixels(image), back = test::RgbaPixels(LoadWebp(fine));
    // Stops the test on a size mismatch, since the loop below indexes both lists by the same
    // counter.
    ASSERT_EQ(back.size(), original.size());
    double error = 0;
    for (size_t i = 0; i < back.size(); ++i)
        for (int k = 0; k < 3; ++k)
            error += std::abs(back[i][k] - original[i][k]);
    // The sum covers three colour channels of 64 x 48 pixels, 9216 samples, so the total
    // difference must stay below 36864. Alpha is left out.
    EXPECT_LT(error / (3.0 * back.size()), 4.0) << "mean difference per channel";
    // Opacity survives lossy coding too.
    const TBitmap withAlpha = LoadWebp(SaveWebp(Translucent(16, 16), {.quality = 90}));
    EXPECT_TRUE(withAlpha.HasAlpha());
    EXPECT_EQ(test::RgbaPixels(withAlpha)[0][3], 0);
}

TEST(Webp, FixturesMadeByTheLibrarysToolsLoad) {
    struct Fixture {
        const char* name;
        int width, height;
        bool alpha;
        Rgba topLeft; // exact only for lossless files
    } fixtures[] = {
        {"lossy.webp", 13, 7, false, {}},
        {"alpha-lossless.webp", 13, 7, true, {0, 0, 0, 0}},
        {"animated.webp", 9, 5, true, {255, 0, 0, 255}}, // the first frame is red
    };
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(f.name);
        TPicture picture;
        picture.LoadFromFile(test::TestData(f.name));
        const TBitmap& image = picture.Bitmap();
        EXPECT_EQ(image.Width(), f.width);
        EXPECT_EQ(image.Height(), f.height);
        EXPECT_EQ(image.HasAlpha(), f.alpha);
        // The opaque fixture is lossy and its corner colour is left empty, so only the fixtures
        // with alpha have that pixel compared.
        if (f.alpha) {
            EXPECT_EQ(test::RgbaPixels(image).front(), f.topLeft);
        }
    }
}

TEST(Webp, DamagedFilesAreRefusedAndTheImageKept) {
    const std::vector<uint8_t> good = SaveWebp(Opaque(20, 20), {.quality = 80});
    // Half of a valid file: the start is intact, but the data ends early.
    const std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    const std::vector<uint8_t> hugeCanvas = SaveWebp(Translucent(4, 4), {.lossless = true});
    // The RIFF size of 4 covers just the WEBP tag, so the container is well formed but holds no
    // image chunk.
    const std::vector<uint8_t> riffOnly = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'E', 'B', 'P'};
    for (const auto& bytes : {cut, riffOnly, std::vector<uint8_t>{}}) {
        TWebPGraphic webp;
        // Gives the graphic a known 2 x 2 picture before the failed load; a width still at 2
        // afterwards shows that it was not replaced. The cast makes the temporary addressable, and
        // it lives only until the end of this statement.
        webp.Assign(&static_cast<const TBitmap&>(Opaque(2, 2)));
        TSpanStream stream(bytes);
        EXPECT_EQ(test::FailureMessage([&] { webp.LoadFromStream(stream); }), kWebpInvalid);
        EXPECT_EQ(webp.Width(), 2);
    }
    // A size above the grid limit is refused before the library decodes.
    const int64_t limit = TBitmap::MaxPixels();
    // The limit is shared by all bitmaps, so it is lowered only after the 4 x 4 picture is encoded
    // and restored before the checks. Its 16 pixels exceed 8, and the message must differ from the
    // one for damaged data.
    TBitmap::SetMaxPixels(8);
    const std::string message = test::FailureMessage([&] { LoadWebp(hugeCanvas); });
    TBitmap::SetMaxPixels(limit);
    EXPECT_NE(message, test::kNoFailure);
    EXPECT_NE(message, kWebpInvalid);
}

TEST(Webp, LosslessOutputsOpenInPillowWithTheSamePixels) {
    if (!testing_support::PillowAvailable())
        GTEST_SKIP() << "Pillow for /usr/bin/python3 (python3-pil) is not installed";
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const TBitmap image = c.make(17, 6);
        testing_support::TempFile file("out.webp");
        TMemoryStream(SaveWebp(image, {.lossless = true})).SaveToFile(file.Path());
        const auto decoded = testing_support::DecodeWithPillow(file.Path());
        ASSERT_TRUE(decoded.error.empty()) << decoded.error;
        std::vector<Rgba> got;
        // The decoded bytes are one flat run, four per pixel, regrouped here to compare with the
        // source; 17 x 6 pixels make 408 bytes.
        for (size_t i = 0; i < decoded.rgba.size(); i += 4)
            got.push_back(
                {decoded.rgba[i], decoded.rgba[i + 1], decoded.rgba[i + 2], decoded.rgba[i + 3]});
        EXPECT_EQ(got, test::RgbaPixels(image));
    }
}

} // namespace
} // namespace vantile
