// AVIF and HEIC outputs: read back by our reader and by the decoders of the
// libraries' own tools (heif-convert, avifdec; skipped when missing), close to
// the source when lossy, exact when lossless, opacity and profile kept.
#include "AlphaTestSupport.h"
#include "WriterTestSupport.h"

#include "cli/CliOptions.h"
#include "formats/heif/HeifGraphic.h"
#include "formats/heif/HeifWriter.h"
#include "platform/Stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <tuple>

namespace vantile {
namespace {

using test::Difference;
using test::Rgba;
using testing_support::RunCommand;
using testing_support::TempFile;

// Each test drives the writer's public calls with a small generated picture and checks what comes
// back. Options and Encode turn a picture and a few settings into file bytes in memory, and Decode
// reads them through THEIFGraphic, so the first test is a full round trip without touching the
// disk. The second writes real files for command-line decoders and compares their PNG with the
// source. The last two look at the embedded profile, at the mapping from effort to encoder
// setting, and at the way command-line quality options end up in the settings.
THeifWriteOptions Options(THeifCodec codec, int quality, bool lossless = false) {
    THeifWriteOptions options;
    options.codec = codec;
    options.quality = quality;
    options.lossless = lossless;
    return options;
}

std::vector<uint8_t> Encode(const TBitmap& image, const THeifWriteOptions& options) {
    TMemoryStream out;
    WriteHeif(image, out, options);
    return out.Data();
}

TBitmap Decode(const std::vector<uint8_t>& file) {
    TMemoryStream in;
    in.WriteBuffer(file.data(), file.size());
    // Writing has moved the position past the last byte, so loading without this step would start
    // at the end of the data.
    in.SetPosition(0);
    THEIFGraphic back;
    back.LoadFromStream(in);
    return back;
}

TEST(HeifWriter, LossyIsCloseAndLosslessExactWithOrWithoutOpacity) {
    // Opaque lossy cases still demand an opacity error of 0, because nothing but the colours may
    // change there. With opacity the lossy codecs may be off by 8, and lossless allows no error at
    // all.
    const struct {
        THeifCodec codec;
        bool lossless, alpha;
        double meanError; // at most, per colour channel
        int alphaError;
    } cases[] = {
        {THeifCodec::Av1, false, false, 3.0, 0},  {THeifCodec::Av1, false, true, 3.0, 8},
        {THeifCodec::Av1, true, false, 0.0, 0},   {THeifCodec::Av1, true, true, 0.0, 0},
        {THeifCodec::Hevc, false, false, 3.0, 0}, {THeifCodec::Hevc, false, true, 3.0, 8},
        {THeifCodec::Hevc, true, false, 0.0, 0},  {THeifCodec::Hevc, true, true, 0.0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.codec == THeifCodec::Av1 ? "AVIF" : "HEIC")
                     << (c.lossless ? " lossless" : " q90") << (c.alpha ? " with opacity" : ""));
        const TBitmap source = test::GradientSample(c.alpha);
        // Quality 90 is passed in the lossless cases too, so they also prove that the lossless
        // flag wins over a quality that would otherwise lose detail.
        const TBitmap back = Decode(Encode(source, Options(c.codec, 90, c.lossless)));
        // A wrong size stops the test, since a pixel comparison between pictures of different
        // shapes would mean nothing. Both sides are odd, so an encoder that pads to even sizes
        // must still give back 67 x 45.
        ASSERT_EQ(std::pair(back.Width(), back.Height()), std::pair(67, 45));
        EXPECT_EQ(back.HasAlpha(), c.alpha);
        const auto [mean, alpha] = Difference(test::RgbaPixels(back), test::RgbaPixels(source));
        EXPECT_LE(mean, c.meanError);
        EXPECT_LE(alpha, c.alphaError);
    }
}

// The tools of the libraries read the files too, at the quality the help
// shows, with the chroma the quality asks for.
TEST(HeifWriter, TheLibrariesOwnToolsReadTheFiles) {
    int status = 0;
    // The two checks are joined by &&, so the status is zero when both tools exist and the test is
    // skipped when either is missing.
    RunCommand("command -v heif-convert >/dev/null && command -v avifdec >/dev/null", &status);
    if (status != 0)
        GTEST_SKIP() << "heif-convert or avifdec missing (libheif-examples, libavif-bin)";
    const TBitmap source = test::GradientSample(false);
    const struct {
        THeifCodec codec;
        const char* extension;
        const char* decoder; // %s: the file, %o: the PNG it writes
    } cases[] = {
        {THeifCodec::Av1, ".avif", "avifdec '%s' '%o'"},
        {THeifCodec::Av1, ".avif", "heif-convert '%s' '%o'"},
        {THeifCodec::Hevc, ".heic", "heif-convert '%s' '%o'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.decoder);
        TempFile file(std::string("tool") + c.extension), png("tool.png");
        {
            // The inner block closes the stream before the decoder starts, so that the tool finds
            // a finished file on disk.
            TFileStream out(file.Path(), FileMode::Create);
            WriteHeif(source, out, Options(c.codec, 90));
        }
        std::string command = c.decoder;
        // Both placeholders are two characters long, hence the 2. Each decoder string must contain
        // both, because find would otherwise return npos and replace would throw. The quotes in
        // the template keep a path with spaces in one piece.
        command.replace(command.find("%s"), 2, file.Path().string());
        command.replace(command.find("%o"), 2, png.Path().string());
        RunCommand(command + " >/dev/null 2>&1", &status);
        ASSERT_EQ(status, 0);
        const auto decoded = testing_support::DecodeWithImageMagick(png.Path());
        ASSERT_EQ(decoded.error, "");
        ASSERT_EQ(std::pair(decoded.width, decoded.height), std::pair(67, 45));
        // Four bytes make one pixel: 67 x 45 gives 12060 bytes and 3015 entries. The copy relies
        // on Rgba being four plain bytes in the same order as the decoded data.
        std::vector<Rgba> pixels(decoded.rgba.size() / 4);
        std::memcpy(pixels.data(), decoded.rgba.data(), decoded.rgba.size());
        // The source is opaque, so the colour part of the result is enough and the opacity part is
        // left out.
        EXPECT_LE(Difference(pixels, test::RgbaPixels(source)).first, 3.0);
    }
    // Half-resolution chroma below quality 90, full from there.
    for (const auto& [quality, format] : {std::pair{89, "YUV420"}, std::pair{90, "YUV444"}}) {
        TempFile file("chroma.avif");
        {
            TFileStream out(file.Path(), FileMode::Create);
            WriteHeif(source, out, Options(THeifCodec::Av1, quality));
        }
        const std::string info =
            RunCommand("avifdec --info '" + file.Path().string() + "'", &status);
        // On a mismatch the whole report of avifdec is printed with the quality, which shows what
        // format was written instead.
        EXPECT_NE(info.find(format), std::string::npos) << quality << "\n" << info;
    }
}

TEST(HeifWriter, TheProfileIsEmbeddedAndEffortNamesTheEncodersSettings) {
    // These bytes are no real colour profile. They must come back identical, so the writer has to
    // store what it is given without parsing or rewriting it.
    const std::vector<uint8_t> profile(300, 7);
    THeifWriteOptions options = Options(THeifCodec::Av1, 60);
    options.profile = profile;
    const auto file = Encode(test::GradientSample(false), options);
    TMemoryStream in;
    in.WriteBuffer(file.data(), file.size());
    in.SetPosition(0);
    EXPECT_EQ(ReadHeifProfile(in), profile);
    // An effort of -1 means none was asked for and passes through, leaving the encoder's default.
    // The other values run backwards and fit 9 minus the effort, as in 9 - 3 = 6, because a higher
    // AV1 speed means less work.
    EXPECT_EQ(Av1SpeedOf(-1), -1);
    EXPECT_EQ(Av1SpeedOf(0), 9);
    EXPECT_EQ(Av1SpeedOf(3), 6); // libaom's own default through libheif
    EXPECT_EQ(Av1SpeedOf(9), 0);
    // With no effort given there is no preset name at all, so a caller must test for null before
    // using the result as text.
    EXPECT_EQ(HevcPresetOf(-1), nullptr);
    EXPECT_STREQ(HevcPresetOf(0), "ultrafast");
    EXPECT_STREQ(HevcPresetOf(6), "slow"); // x265's own default through libheif
    EXPECT_STREQ(HevcPresetOf(9), "placebo");
}

// One --quality for every lossy format, each format's own option first.
TEST(HeifWriter, TheQualityOptionsOfTheNewFormats) {
    // Adds an output and an input to the arguments under test, so that each list is a complete
    // command line.
    const auto parse = [](std::vector<std::string> args) {
        args.insert(args.end(), {"-o", "o", "a.jpg"});
        return cli::ParseOptions(args).settings;
    };
    ConversionSettings s = parse({});
    EXPECT_EQ(std::tuple(s.JpegQuality, s.WebpQuality, s.AvifQuality, s.HeicQuality),
              std::tuple(100, 90, 60, 60));
    s = parse({"--quality", "80"});
    EXPECT_EQ(std::tuple(s.JpegQuality, s.WebpQuality, s.AvifQuality, s.HeicQuality),
              std::tuple(80, 80, 80, 80));
    // The format's own option wins whichever side of --quality it stands on: AVIF keeps 40 from
    // before it and HEIC takes 30 from after it, while JPEG and WebP fall back to 80.
    s = parse({"--avif-quality", "40", "--quality", "80", "--heic-quality", "30"});
    EXPECT_EQ(std::tuple(s.JpegQuality, s.WebpQuality, s.AvifQuality, s.HeicQuality),
              std::tuple(80, 80, 40, 30));
    // The write options carry a single quality, chosen by the output format. HEIC must get its own
    // 30, not the 80 of JPEG or the 40 of AVIF.
    s.OutputFormat = OutputFormat::Heic;
    EXPECT_EQ(WriteOptionsOf(s).quality, 30);
    s = parse({"--effort", "9"});
    EXPECT_EQ(s.Effort, 9);
    EXPECT_EQ(parse({}).Effort, -1);
    // The efforts end at 9, and a larger value is a usage error instead of being cut down to 9.
    EXPECT_THROW(parse({"--effort", "10"}), cli::UsageError);
}

} // namespace
} // namespace vantile
