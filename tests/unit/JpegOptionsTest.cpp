// The JPEG writer's choices: progressive scans, optimised Huffman tables and
// the chroma's sampling, read back from the frame header of the file written.
#include "AlphaTestSupport.h"

#include "cli/CliOptions.h"
#include "convert/Conversion.h"
#include "convert/SourceLoading.h"
#include "image/Picture.h"
#include "platform/ScriptedPrompts.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace vantile {
namespace {

using test::Rgba;

// Converts a generated picture to a JPEG with given settings and inspects the bytes of the file.
// WrittenJpeg goes through ConvertImageTo, the same conversion call that takes full settings, and
// returns the file's content; FrameOf then walks its segments to the frame header. The first test
// compares that header with the settings asked for, and the second checks that the command line
// fills in the same settings.
std::vector<uint8_t> WrittenJpeg(const ConversionSettings& settings) {
    test::TempDir dir{"vantile-jpeg-options"};
    TPicture source;
    source.SetGraphic(std::make_unique<TBitmap>(test::AlphaImage(64, 48, [](int x, int y) {
        // The factors keep the values within a byte: 4 x 63 is 252 and 5 x 47 is 235. The product
        // reaches 63 x 47 = 2961, so it is wrapped, which gives the picture fine detail.
        return Rgba{static_cast<uint8_t>(4 * x), static_cast<uint8_t>(5 * y),
                    static_cast<uint8_t>((x * y) % 256), 255};
    })));
    ScriptedPrompts prompts;
    // EXPECT is used because ASSERT needs a function that returns nothing. After a failure the
    // function still returns whatever could be read, possibly no bytes.
    EXPECT_EQ(ConvertImageTo(settings, source, dir / "out.jpg", prompts,
                             [](const std::filesystem::path&) { return WriteDecision::Write; }),
              ConvertOutcome::Done);
    std::ifstream in(dir / "out.jpg", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The frame header: its marker (0xC0 baseline, 0xC1 extended, 0xC2
// progressive) and the first component's sampling factors, "HxV".
std::pair<int, std::string> FrameOf(const std::vector<uint8_t>& jpeg) {
    // The walk starts behind the two bytes of the start-of-image marker. The frame header stands
    // before the first scan, so the walk reaches it without crossing coded picture data, which has
    // no segment lengths.
    for (size_t at = 2; at + 4 < jpeg.size();) {
        const int marker = jpeg[at + 1];
        const size_t length = static_cast<size_t>(jpeg[at + 2] << 8 | jpeg[at + 3]);
        if (marker >= 0xC0 && marker <= 0xC2 && at + 12 < jpeg.size()) {
            // Offset 11 follows the marker (2 bytes), length (2), precision (1), height (2), width
            // (2), component count (1) and first component's id (1). A byte of 0x21 splits into
            // "2x1".
            const int factors = jpeg[at + 11];
            return {marker, std::to_string(factors >> 4) + "x" + std::to_string(factors & 15)};
        }
        // The stored length counts its own two bytes but not the marker's, so a segment of length
        // 16 moves the walk on by 18.
        at += 2 + length;
    }
    return {0, ""};
}

TEST(JpegOptions, ProgressiveOptimisedAndSampledAsAsked) {
    const struct {
        bool progressive, optimize;
        int subsampling;
        int marker;
        const char* sampling;
    } cases[] = {
        {false, false, 420, 0xC0, "2x2"}, // as always written
        {true, false, 420, 0xC2, "2x2"},  {false, true, 420, 0xC0, "2x2"},
        {false, false, 422, 0xC0, "2x1"}, {false, false, 444, 0xC0, "1x1"},
        {true, true, 444, 0xC2, "1x1"},
    };
    ConversionSettings plain;
    plain.OutputFormat = OutputFormat::Jpeg;
    plain.JpegQuality = 85;
    // The reference file uses the same picture and quality as the cases, with the remaining
    // settings at their defaults.
    const std::vector<uint8_t> standard = WrittenJpeg(plain);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.progressive << c.optimize << c.subsampling);
        ConversionSettings s = plain;
        s.JpegProgressive = c.progressive;
        s.JpegOptimize = c.optimize;
        s.JpegSubsampling = c.subsampling;
        const std::vector<uint8_t> jpeg = WrittenJpeg(s);
        EXPECT_EQ(FrameOf(jpeg), std::pair(c.marker, std::string(c.sampling)));
        // The size is compared only where optimising is the one difference from the reference.
        // Progressive scans or another sampling change the size for reasons of their own.
        if (c.optimize && !c.progressive && c.subsampling == 420) {
            EXPECT_LT(jpeg.size(), standard.size()) << "tables made for the picture";
        }
    }
}

TEST(JpegOptions, TheCommandLineNamesThem) {
    const auto parse = [](std::vector<std::string> args) {
        args.insert(args.end(), {"-o", "o", "a.jpg"});
        return cli::ParseOptions(args).settings;
    };
    const ConversionSettings s = parse({"--progressive", "--optimize", "--subsampling", "444"});
    EXPECT_TRUE(s.JpegProgressive);
    EXPECT_TRUE(s.JpegOptimize);
    EXPECT_EQ(s.JpegSubsampling, 444);
    EXPECT_EQ(parse({}).JpegSubsampling, 420);
    EXPECT_THROW(parse({"--subsampling", "411"}), cli::UsageError);
}

} // namespace
} // namespace vantile
