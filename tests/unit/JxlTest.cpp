// JPEG XL through libjxl: fixtures made with cjxl, the outputs read back by
// our reader and by djxl (skipped when missing), close to the source when
// lossy, exact when lossless, opacity and profile kept.
#include "AlphaTestSupport.h"
#include "WriterTestSupport.h"

#include "../support/LoadFailure.h"
#include "cli/CliOptions.h"
#include "colour/ColorProfile.h"
#include "formats/FormatTable.h"
#include "formats/jxl/JxlGraphic.h"
#include "formats/jxl/JxlWriter.h"
#include "image/Picture.h"
#include "info/ImageDescription.h"
#include "platform/Stream.h"
#include "support/Profiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <tuple>

namespace vantile {
namespace {

using test::Difference;
using test::Rgba;
using testing_support::RunCommand;
using testing_support::TempFile;

// Tests reading and writing of JPEG XL, mostly in memory. Encode and Decode form the round trip,
// and ProfileOf reads the colour profile from the same bytes without going through the picture
// class. Stored fixtures check the reader independently of our writer, and djxl checks the writer
// independently of our reader. The remaining tests cover damaged input, the fate of colour
// profiles, the translation of quality and effort into libjxl's scales, and the command-line
// options behind them.
std::vector<uint8_t> FileBytes(const std::filesystem::path& path) {
    TFileStream in(path, FileMode::OpenRead);
    return ReadRemaining(in);
}

TBitmap Decode(const std::vector<uint8_t>& file) {
    TSpanStream in(file);
    TJXLGraphic back;
    back.LoadFromStream(in);
    return back;
}

std::vector<uint8_t> ProfileOf(const std::vector<uint8_t>& file) {
    TSpanStream in(file);
    return ReadJxlProfile(in);
}

// The profile is a span and owns nothing, so the caller's bytes must stay alive until the call
// returns. An empty one means that no profile is given.
std::vector<uint8_t> Encode(const TBitmap& image, int quality, bool lossless = false,
                            std::span<const uint8_t> profile = {}) {
    TJxlWriteOptions options;
    options.quality = quality;
    options.lossless = lossless;
    options.profile = profile;
    TMemoryStream out;
    WriteJxl(image, out, options);
    return out.Data();
}

TEST(Jxl, FixturesLoadWithTheirSizeOpacityAndDescription) {
    const struct {
        const char* name;
        int width, height;
        bool alpha;
        const char* description;
    } fixtures[] = {
        // A bare codestream (cjxl -d 1), a lossless one with opacity in the
        // container, and a two-frame animation, red then blue.
        {"small.jxl", 13, 7, false,
         "Images JPEG XL 16 Millions de couleurs\n\r13 x 7   24 bit   91 pixels"},
        {"alpha.jxl", 13, 7, true,
         "Images JPEG XL 16 Millions de couleurs\n\r13 x 7   32 bit   91 pixels"},
        {"animated.jxl", 9, 5, true,
         "Images JPEG XL 16 Millions de couleurs\n\r9 x 5   32 bit   45 pixels"},
    };
    for (const auto& f : fixtures) {
        SCOPED_TRACE(f.name);
        TPicture picture;
        // Loading goes through TPicture and not through TJXLGraphic, so this also checks that a
        // .jxl file is matched with the right reader.
        picture.LoadFromFile(test::TestData(f.name));
        const TBitmap& image = picture.Bitmap();
        EXPECT_EQ(std::pair(image.Width(), image.Height()), std::pair(f.width, f.height));
        EXPECT_EQ(image.HasAlpha(), f.alpha);
        EXPECT_EQ(LireEntete1::DescribeImageFile(test::TestData(f.name)), f.description);
        // sRGB files hand no profile on.
        EXPECT_TRUE(ReadPhotoMetadata(test::TestData(f.name)).IccProfile.empty());
    }
    // The lossless fixture is the PNG it was made from, pixel for pixel.
    TPicture png, jxl;
    // The PNG is decoded by a different library, which makes it an independent reference for the
    // pixels and the opacity.
    png.LoadFromFile(test::TestData("rgba.png"));
    jxl.LoadFromFile(test::TestData("alpha.jxl"));
    EXPECT_EQ(test::RgbaPixels(jxl.Bitmap()), test::RgbaPixels(png.Bitmap()));
    // The animation gives its first frame.
    const TBitmap first = Decode(FileBytes(test::TestData("animated.jxl")));
    for (const Rgba& p : test::RgbaPixels(first))
        ASSERT_EQ(p, (Rgba{255, 0, 0, 255}));
}

TEST(Jxl, DamagedFilesAreRefusedWithAMessage) {
    const std::vector<uint8_t> bytes = FileBytes(test::TestData("alpha.jxl"));
    const std::vector<uint8_t> codestream = FileBytes(test::TestData("small.jxl"));
    const auto head = [](const std::vector<uint8_t>& b, size_t n) {
        return std::vector<uint8_t>(b.begin(), b.begin() + static_cast<long>(n));
    };
    std::vector<uint8_t> garbled = codestream;
    // The first 12 bytes stay as they are, so the file still begins like a JPEG XL. XOR with a
    // non-zero value changes each byte after them.
    for (size_t i = 12; i < garbled.size(); ++i)
        garbled[i] ^= 0x5A;
    // The cuts fail at different depths: half a container, its 12-byte signature box alone, the
    // two-byte codestream signature alone, and a codestream lacking just its last 10 bytes. Unlike
    // a cut JPEG, which decodes with a warning, all of these must be refused. The last entry has
    // no signature.
    const std::vector<std::vector<uint8_t>> damaged = {head(bytes, bytes.size() / 2),
                                                       head(bytes, 12),
                                                       head(codestream, 2),
                                                       head(codestream, codestream.size() - 10),
                                                       garbled,
                                                       {'x', 'y'}};
    for (const auto& data : damaged) {
        SCOPED_TRACE(data.size());
        TSpanStream stream(data);
        TJXLGraphic jxl;
        const std::string message = test::FailureMessage([&] { jxl.LoadFromStream(stream); });
        // Searching backwards from position 0 can match only at the very start, so this tests for
        // a prefix. What stands in the brackets may differ from one kind of damage to another.
        EXPECT_EQ(message.rfind("Ce n'est pas un fichier JPEG XL valide (", 0), 0u) << message;
        // A failed load must not leave a half-decoded picture behind.
        EXPECT_TRUE(jxl.Empty());
    }
    // The declared size meets the pixel limit before anything is decoded.
    const int64_t old = TBitmap::MaxPixels();
    // The fixture has 13 x 7 = 91 pixels, one more than this limit allows. The limit is shared by
    // all bitmaps, so the old value is put back before the result is checked, and later tests are
    // not affected.
    TBitmap::SetMaxPixels(90);
    TSpanStream stream(codestream);
    TJXLGraphic jxl;
    const std::string message = test::FailureMessage([&] { jxl.LoadFromStream(stream); });
    TBitmap::SetMaxPixels(old);
    EXPECT_NE(message.find("13 x 7"), std::string::npos) << message;
}

TEST(JxlWriter, LossyIsCloseAndLosslessExactWithOrWithoutOpacity) {
    // Opacity may be off by 2 in the lossy case, less than the 8 granted to AVIF and HEIC. The
    // last case leaves the lossless flag off and still demands equal pixels.
    const struct {
        int quality;
        bool lossless, alpha;
        double meanError; // at most, per colour channel
        int alphaError;
    } cases[] = {
        {90, false, false, 2.0, 0}, {90, false, true, 2.0, 2},  {90, true, false, 0.0, 0},
        {90, true, true, 0.0, 0},   {100, false, true, 0.0, 0}, // quality 100 is lossless too
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "q" << c.quality << (c.lossless ? " lossless" : "")
                                        << (c.alpha ? " with opacity" : ""));
        const TBitmap source = test::GradientSample(c.alpha);
        const TBitmap back = Decode(Encode(source, c.quality, c.lossless));
        // Checked before the pixels, because a comparison makes sense only between pictures of the
        // same size.
        ASSERT_EQ(std::pair(back.Width(), back.Height()), std::pair(67, 45));
        EXPECT_EQ(back.HasAlpha(), c.alpha);
        const auto [mean, alpha] = Difference(test::RgbaPixels(back), test::RgbaPixels(source));
        EXPECT_LE(mean, c.meanError);
        EXPECT_LE(alpha, c.alphaError);
    }
}

TEST(JxlWriter, DjxlReadsTheFiles) {
    int status = 0;
    // The shell reports through its exit status whether djxl can be found, and a non-zero one
    // skips the test.
    RunCommand("command -v djxl >/dev/null", &status);
    if (status != 0)
        GTEST_SKIP() << "djxl missing (libjxl-tools)";
    for (const bool alpha : {false, true}) {
        SCOPED_TRACE(alpha ? "with opacity" : "opaque");
        const TBitmap source = test::GradientSample(alpha);
        TempFile file("tool.jxl"), png("tool.png");
        {
            const std::vector<uint8_t> bytes = Encode(source, 90);
            // The stream is closed at the end of this block, so djxl does not read a file that is
            // still being written.
            TFileStream out(file.Path(), FileMode::Create);
            out.WriteBuffer(bytes.data(), bytes.size());
        }
        RunCommand("djxl '" + file.Path().string() + "' '" + png.Path().string() +
                       "' >/dev/null 2>&1",
                   &status);
        // Stops here if djxl failed, as the PNG compared below would be missing or incomplete.
        ASSERT_EQ(status, 0);
        const auto decoded = testing_support::DecodeWithImageMagick(png.Path());
        ASSERT_EQ(decoded.error, "");
        ASSERT_EQ(std::pair(decoded.width, decoded.height), std::pair(67, 45));
        std::vector<Rgba> pixels(decoded.rgba.size() / 4);
        // Rgba must be four plain bytes in the order of the decoded data, since the pixels are
        // copied as raw memory.
        std::memcpy(pixels.data(), decoded.rgba.data(), decoded.rgba.size());
        const auto [mean, alphaError] = Difference(pixels, test::RgbaPixels(source));
        EXPECT_LE(mean, 2.0);
        EXPECT_LE(alphaError, 2);
    }
}

// Pixels kept in their own colours come back with their profile and
// untouched; those the lossy codec stores in its own space come back in
// sRGB, the profile used up; sRGB needs no profile at all.
TEST(JxlWriter, ProfilesComeBackWithThePixelsTheyDescribe) {
    const std::vector<uint8_t> wide = test::WideGamutProfile();
    const TBitmap source = test::GradientSample(false);

    // Lossless coding must not alter the numbers, so the profile has to travel with them: without
    // it the same values would be shown as other colours.
    const std::vector<uint8_t> lossless = Encode(source, 90, true, wide);
    EXPECT_EQ(ProfileOf(lossless), wide);
    EXPECT_EQ(test::RgbaPixels(Decode(lossless)), test::RgbaPixels(source));

    const std::vector<uint8_t> srgb = Encode(source, 90, true);
    EXPECT_TRUE(ProfileOf(srgb).empty());
    EXPECT_EQ(test::RgbaPixels(Decode(srgb)), test::RgbaPixels(source));

    // Here the pixels come back in sRGB, so a profile still attached would make a reader convert
    // them a second time.
    const std::vector<uint8_t> lossy = Encode(source, 90, false, wide);
    EXPECT_TRUE(ProfileOf(lossy).empty());
    // The expected picture is made by converting a copy of the source with the same profile. The
    // source itself is kept for the comparison with the unconverted pixels.
    TBitmap inSrgb = source;
    // If the conversion did not take place, the copy would equal the source and the two checks
    // below would contradict each other, so the test stops.
    ASSERT_TRUE(ConvertToSrgb(inSrgb, TIccProfile(wide)));
    const double mean = Difference(test::RgbaPixels(Decode(lossy)), test::RgbaPixels(inSrgb)).first;
    EXPECT_LE(mean, 3.0);
    // Far from the pixels as stored: the colours were converted.
    EXPECT_GT(Difference(test::RgbaPixels(Decode(lossy)), test::RgbaPixels(source)).first, 8.0);
}

TEST(JxlWriter, QualityAndEffortAsCjxlReadsThem) {
    // From 99 down to 30 the distance grows by 0.09 per step: quality 80 gives 0.1 + 20 x 0.09 =
    // 1.9. Quality 100 is exactly 0 and not 0.1, which makes it lossless. Below 30 the curve
    // steepens, about 0.32 per step between 29 and 10 and 1.3 between 7 and 1.
    const struct {
        int quality;
        float distance;
    } distances[] = {
        {100, 0.0f},   {99, 0.19f},  {90, 1.0f},    {80, 1.9f}, {30, 6.4f},
        {29, 6.5922f}, {10, 12.65f}, {7, 17.2304f}, {1, 25.0f}, // libjxl's largest
    };
    for (const auto& d : distances)
        EXPECT_NEAR(JxlDistanceOf(d.quality), d.distance, 0.001f) << d.quality;
    // No effort given (-1) becomes 7. The scale of libjxl begins at 1, so 0 is raised to 1 and
    // shares its setting, while the higher values pass unchanged.
    for (const auto& [effort, libjxl] :
         {std::pair{-1, 7}, std::pair{0, 1}, std::pair{1, 1}, std::pair{5, 5}, std::pair{9, 9}})
        EXPECT_EQ(JxlEffortOf(effort), libjxl) << effort;
    // A larger distance gives a smaller file; so does a higher effort.
    const TBitmap source = test::GradientSample(false);
    EXPECT_LT(Encode(source, 50).size(), Encode(source, 90).size());
    TJxlWriteOptions fast, slow;
    fast.effort = 0;
    slow.effort = 9;
    // Both files are lossless, so they hold the same pixels and their sizes differ through the
    // effort alone.
    fast.lossless = slow.lossless = true;
    TMemoryStream a, b;
    WriteJxl(source, a, fast);
    WriteJxl(source, b, slow);
    EXPECT_LT(b.Data().size(), a.Data().size());
}

// --quality sets the JPEG XL quality too, unless --jxl-quality is given.
TEST(JxlWriter, TheQualityOptions) {
    // Completes each list with an output and an input, which lets the cases name nothing but the
    // options they are about.
    const auto parse = [](std::vector<std::string> args) {
        args.insert(args.end(), {"-o", "o", "a.jpg"});
        return cli::ParseOptions(args).settings;
    };
    // The last two cases hold the same options in opposite order and expect the same 40, so the
    // specific option wins by its kind and not by coming last.
    const struct {
        std::vector<std::string> args;
        int jxl;
    } cases[] = {
        {{}, 90},
        {{"--quality", "80"}, 80},
        {{"--jxl-quality", "40", "--quality", "80"}, 40},
        {{"--quality", "80", "--jxl-quality", "40"}, 40},
    };
    for (const auto& c : cases) {
        ConversionSettings s = parse(c.args);
        EXPECT_EQ(s.JxlQuality, c.jxl);
        // The output format selects which quality goes into the write options, so it must be set
        // before WriteOptionsOf is called.
        s.OutputFormat = OutputFormat::Jxl;
        EXPECT_EQ(WriteOptionsOf(s).quality, c.jxl);
    }
    // Quality starts at 1, and 0 is refused as a usage error instead of being raised to the lowest
    // valid value.
    EXPECT_THROW(parse({"--jxl-quality", "0"}), cli::UsageError);
    EXPECT_EQ(parse({"--format", "jxl"}).OutputFormat, OutputFormat::Jxl);
    EXPECT_EQ(ExtensionOf(OutputFormat::Jxl), ".jxl");
}

} // namespace
} // namespace vantile
