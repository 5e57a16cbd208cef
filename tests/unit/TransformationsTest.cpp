// The steps around the size step: the exact box (crop and pad), the turn the
// user asks for on top of a photo's own orientation, and the watermark, each
// checked by the colour of chosen pixels in the written file.
#include "AlphaTestSupport.h"

#include "cli/CliOptions.h"
#include "convert/Conversion.h"
#include "convert/SourceLoading.h"
#include "convert/Transformations.h"
#include "image/Picture.h"
#include "platform/Errors.h"
#include "platform/ScriptedPrompts.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vantile {
namespace {

using test::Rgba;

constexpr Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255},
    kWhite{255, 255, 255, 255}, kBlack{0, 0, 0, 255};

// image, stored turned by orientation, converted with settings into format;
// the output read back.
TBitmap Converted(const ConversionSettings& settings, const TBitmap& image,
                  TOrientation orientation = TOrientation::Upright) {
    test::TempDir dir{"vantile-transformations"};
    const auto output = dir / ("out" + ExtensionOf(settings.OutputFormat));
    TPicture source;
    source.SetGraphic(std::make_unique<TBitmap>(image));
    ScriptedPrompts prompts;
    EXPECT_EQ(ConvertStored(settings, source, orientation, output, prompts,
                            [](const std::filesystem::path&) { return WriteDecision::Write; }),
              ConvertOutcome::Done);
    TPicture back;
    LoadSourceImage(output, back);
    return back.Bitmap();
}

ConversionSettings PngWith(SizeChoice size = SizeChoice::NoResize) {
    ConversionSettings s;
    s.OutputFormat = OutputFormat::Png;
    s.SizeChoice = size;
    return s;
}

Rgba At(const TBitmap& image, int x, int y) {
    return test::RgbaPixels(image)[static_cast<size_t>(y * image.Width() + x)];
}

// Three bands of 20 pixels, red, green and blue, from left to right
// (across) or from top to bottom.
TBitmap Bands(bool across) {
    return test::AlphaImage(across ? 60 : 20, across ? 20 : 60, [&](int x, int y) {
        const int band = (across ? x : y) / 20;
        return band == 0 ? kRed : band == 1 ? kGreen : kBlue;
    });
}

// Every source shape into every box, cut or extended: the output is the box
// exactly (smaller only when never enlarging a smaller picture that is cut),
// the size step's result covering it or fitting inside.
TEST(ExactBox, TheOutputIsTheBoxWhateverTheShape) {
    const struct {
        int w, h;
        bool crop, noEnlarge;
        int stepW, stepH, outW, outH;
    } cases[] = {
        {4000, 3000, true, false, 800, 600, 800, 600},
        {3000, 4000, true, false, 800, 1067, 800, 600},
        {3500, 1500, true, false, 1400, 600, 800, 600},
        {1000, 1000, true, false, 800, 800, 800, 600},
        {400, 300, true, false, 800, 600, 800, 600},
        {400, 300, true, true, 400, 300, 400, 300},
        {1000, 300, true, true, 1000, 300, 800, 300},
        {4000, 3000, false, false, 800, 600, 800, 600},
        {3000, 4000, false, false, 450, 600, 800, 600},
        {3500, 1500, false, false, 800, 343, 800, 600},
        {400, 300, false, true, 400, 300, 800, 600},
        {5000, 2, false, false, 800, 1, 800, 600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << (c.crop ? " crop" : " pad")
                                        << (c.noEnlarge ? " never enlarged" : ""));
        for (const SizeChoice size : {SizeChoice::Size800x600, SizeChoice::Custom}) {
            ConversionSettings s;
            s.SizeChoice = size;
            s.Crop = c.crop;
            if (!c.crop)
                s.Pad = TColourChoice{};
            s.NoEnlarge = c.noEnlarge;
            s.KeepProportions = size == SizeChoice::Custom; // either way, the box
            const TargetGeometry g = ComputeTargetGeometry(s, c.w, c.h);
            EXPECT_EQ(std::pair(g.Width(), g.Height()), std::pair(c.stepW, c.stepH));
            EXPECT_EQ(std::pair(g.OutputWidth(), g.OutputHeight()), std::pair(c.outW, c.outH));
            EXPECT_EQ(g.Suffix, size == SizeChoice::Custom ? "_Autre" : "_800");
        }
    }
}

TEST(ExactBox, SettingsThatCannotWorkAreRefusedUpFront) {
    const auto problem = [](auto change) {
        ConversionSettings s;
        s.SizeChoice = SizeChoice::Size800x600;
        change(s);
        return SettingsProblem(s);
    };
    EXPECT_EQ(problem([](ConversionSettings& s) { s.Crop = true; }), "");
    EXPECT_EQ(problem([](ConversionSettings& s) { s.Pad = TColourChoice{}; }), "");
    const std::pair<const char*, void (*)(ConversionSettings&)> refused[] = {
        {"--crop et --pad",
         [](ConversionSettings& s) {
             s.Crop = true;
             s.Pad = TColourChoice{};
         }},
        {"--crop et --fit",
         [](ConversionSettings& s) {
             s.Crop = true;
             s.FitInside = true;
         }},
        {"--pad et --fit",
         [](ConversionSettings& s) {
             s.Pad = TColourChoice{};
             s.FitInside = true;
         }},
        {"--crop demande une taille LxH",
         [](ConversionSettings& s) {
             s.Crop = true;
             s.SizeChoice = SizeChoice::NoResize;
         }},
        {"--pad demande une taille LxH",
         [](ConversionSettings& s) {
             s.Pad = TColourChoice{};
             s.SizeChoice = SizeChoice::Percent;
         }},
        {"--crop demande une taille LxH",
         [](ConversionSettings& s) {
             s.Crop = true;
             s.SizeChoice = SizeChoice::LongEdge;
         }},
        {"dépasse la limite de 1000000 pixels",
         [](ConversionSettings& s) {
             s.Pad = TColourChoice{};
             s.SizeChoice = SizeChoice::Custom;
             s.CustomWidth = s.CustomHeight = 1001;
             s.MaxPixels = 1'000'000;
         }},
    };
    for (const auto& [message, change] : refused)
        EXPECT_NE(problem(change).find(message), std::string::npos) << message;
    // The command line stops there, before any file.
    EXPECT_THROW(cli::ParseOptions({"--crop", "--size", "none", "-o", "o", "a.jpg"}),
                 cli::UsageError);
}

// The part a crop keeps, and where a pad puts the picture, for each gravity:
// a crop to 20 x 20 of the bands keeps one band, read at the output's centre.
TEST(ExactBox, GravityPicksThePartKeptAndThePlaceInTheBox) {
    const struct {
        const char* name;
        Gravity gravity;
        Rgba across, down; // the band kept of the bands across and of the bands down
    } cases[] = {
        {"centre", Gravity::Centre, kGreen, kGreen},
        {"north", Gravity::North, kGreen, kRed},
        {"south", Gravity::South, kGreen, kBlue},
        {"east", Gravity::East, kBlue, kGreen},
        {"west", Gravity::West, kRed, kGreen},
        {"northeast", Gravity::NorthEast, kBlue, kRed},
        {"northwest", Gravity::NorthWest, kRed, kRed},
        {"southeast", Gravity::SouthEast, kBlue, kBlue},
        {"southwest", Gravity::SouthWest, kRed, kBlue},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConversionSettings s = PngWith(SizeChoice::Custom);
        s.CustomWidth = s.CustomHeight = 20;
        s.Crop = true;
        s.CropGravity = c.gravity;
        for (const bool across : {true, false}) {
            const TBitmap out = Converted(s, Bands(across));
            ASSERT_EQ(std::pair(out.Width(), out.Height()), std::pair(20, 20));
            EXPECT_EQ(At(out, 0, 0), across ? c.across : c.down);
            EXPECT_EQ(At(out, 19, 19), across ? c.across : c.down);
        }
        // A 20 x 10 red picture padded into 40 x 40 black, never enlarged:
        // its top left corner where the gravity puts it.
        ConversionSettings pad = PngWith(SizeChoice::Custom);
        pad.CustomWidth = pad.CustomHeight = 40;
        pad.Pad = TColourChoice{{0, 0, 0}, false};
        pad.NoEnlarge = true;
        pad.CropGravity = c.gravity;
        const TBitmap out = Converted(pad, test::AlphaImage(20, 10, [](int, int) { return kRed; }));
        ASSERT_EQ(std::pair(out.Width(), out.Height()), std::pair(40, 40));
        const int left = GravityOffsetX(c.gravity, 20), top = GravityOffsetY(c.gravity, 30);
        EXPECT_EQ(At(out, left, top), kRed);
        EXPECT_EQ(At(out, left + 19, top + 9), kRed);
        EXPECT_EQ(At(out, (left + 20) % 40, top), kBlack);
        EXPECT_EQ(At(out, left, (top + 10) % 40), kBlack);
    }
}

// A transparent pad keeps opacity where the output has it and shows the
// background elsewhere; a coloured pad is that colour, opaque.
TEST(ExactBox, APadIsItsColourOrTransparent) {
    const struct {
        OutputFormat format;
        TColourChoice fill;
        Rgba corner;
    } cases[] = {
        {OutputFormat::Png, {{0, 0, 0}, true}, {0, 0, 0, 0}},
        {OutputFormat::Webp, {{0, 0, 0}, true}, {0, 0, 0, 0}},
        {OutputFormat::Bmp, {{0, 0, 0}, true}, {0, 255, 0, 255}}, // the background
        {OutputFormat::Png, {{255, 0, 0}, false}, kRed},
        {OutputFormat::Bmp, {{0, 0, 255}, false}, kBlue},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(FormatRow(c.format).name) + (c.fill.transparent ? " clear" : ""));
        ConversionSettings s = PngWith(SizeChoice::Custom);
        s.OutputFormat = c.format;
        s.WebpLossless = true;
        s.Background = {0, 255, 0};
        s.CustomWidth = 30;
        s.CustomHeight = 10;
        s.Pad = c.fill;
        const TBitmap out = Converted(s, test::AlphaImage(10, 10, [](int, int) { return kWhite; }));
        ASSERT_EQ(std::pair(out.Width(), out.Height()), std::pair(30, 10));
        const Rgba corner = At(out, 0, 0);
        EXPECT_EQ(corner[3], c.corner[3]);
        if (c.corner[3] != 0) {
            EXPECT_EQ(corner, c.corner);
        }
        EXPECT_EQ(At(out, 15, 5), kWhite);
    }
    // A GIF keeps a transparent entry for the pad.
    ConversionSettings gif = PngWith(SizeChoice::Custom);
    gif.OutputFormat = OutputFormat::Gif;
    gif.CustomWidth = 30;
    gif.CustomHeight = 10;
    gif.Pad = TColourChoice{{0, 0, 0}, true};
    const TBitmap out = Converted(gif, test::AlphaImage(10, 10, [](int, int) { return kWhite; }));
    EXPECT_EQ(At(out, 0, 0)[3], 0);
    EXPECT_EQ(At(out, 15, 5), kWhite);
}

// A 2 x 2 picture, a b over c d, turned and mirrored.
TEST(Turns, RotateThenFlipMoveEveryCorner) {
    const Rgba a = kRed, b = kGreen, c = kBlue, d = kWhite;
    const TBitmap square = test::AlphaImage(
        2, 2, [&](int x, int y) { return y == 0 ? (x == 0 ? a : b) : (x == 0 ? c : d); });
    const struct {
        int rotate;
        FlipChoice flip;
        std::vector<Rgba> expected; // top row first
    } cases[] = {
        {0, FlipChoice::None, {a, b, c, d}},        {90, FlipChoice::None, {c, a, d, b}},
        {180, FlipChoice::None, {d, c, b, a}},      {270, FlipChoice::None, {b, d, a, c}},
        {0, FlipChoice::Horizontal, {b, a, d, c}},  {0, FlipChoice::Vertical, {c, d, a, b}},
        {90, FlipChoice::Horizontal, {a, c, b, d}}, {270, FlipChoice::Vertical, {a, c, b, d}},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(testing::Message() << t.rotate << " " << static_cast<int>(t.flip));
        ConversionSettings s = PngWith();
        s.Rotate = t.rotate;
        s.Flip = t.flip;
        EXPECT_EQ(test::RgbaPixels(Converted(s, square)), t.expected);
    }
    // After a photo's own orientation: stored on its side (turned clockwise
    // to be upright), then turned clockwise again, it is upside down.
    ConversionSettings s = PngWith();
    s.Rotate = 90;
    EXPECT_EQ(test::RgbaPixels(Converted(s, square, TOrientation::Rotate90Clockwise)),
              (std::vector<Rgba>{d, c, b, a}));
}

// Any two orientations, one after the other, are the one Followed names.
TEST(Turns, TwoOrientationsMakeOne) {
    const TBitmap picture = test::AlphaImage(3, 2, [](int x, int y) {
        return Rgba{static_cast<uint8_t>(40 * x), static_cast<uint8_t>(100 * y), 7, 255};
    });
    for (int first = 1; first <= 8; ++first)
        for (int second = 1; second <= 8; ++second) {
            TBitmap twice = picture, once = picture;
            ApplyOrientation(twice, static_cast<TOrientation>(first));
            ApplyOrientation(twice, static_cast<TOrientation>(second));
            ApplyOrientation(once, Followed(static_cast<TOrientation>(first),
                                            static_cast<TOrientation>(second)));
            EXPECT_EQ(test::RgbaPixels(twice), test::RgbaPixels(once)) << first << " " << second;
        }
}

// The size describes the turned picture: a 1200 x 800 landscape turned a
// quarter is a portrait, sized by the rules for a portrait.
TEST(Turns, TheSizeAppliesToTheTurnedPicture) {
    ConversionSettings s;
    s.SizeChoice = SizeChoice::Custom; // 800 x 600: the height decides
    s.Rotate = 90;
    ConversionGeometry g = DecideGeometry(s, 1200, 800, TOrientation::Upright);
    EXPECT_TRUE(g.swapSides);
    EXPECT_EQ(std::pair(g.upright.Width(), g.upright.Height()), std::pair(400, 600));
    EXPECT_EQ(std::pair(g.StepWidth(), g.StepHeight()), std::pair(600, 400));
    // Stored on its side and turned back: a landscape again.
    g = DecideGeometry(s, 1200, 800, TOrientation::Rotate90CounterClockwise);
    EXPECT_FALSE(g.swapSides);
    EXPECT_EQ(std::pair(g.upright.Width(), g.upright.Height()), std::pair(900, 600));
    EXPECT_EQ(g.turn, TOrientation::Upright);
}

// The watermark file: a 20 x 10 red picture, written as PNG.
std::filesystem::path RedMark(const std::filesystem::path& folder, Rgba colour = kRed) {
    const auto path = folder / "marque.png";
    TPicture mark;
    mark.SetGraphic(
        std::make_unique<TBitmap>(test::AlphaImage(20, 10, [&](int, int) { return colour; })));
    ScriptedPrompts prompts;
    EXPECT_EQ(ConvertImageTo(PngWith(), mark, path, prompts,
                             [](const std::filesystem::path&) { return WriteDecision::Write; }),
              ConvertOutcome::Done);
    return path;
}

TEST(Watermark, PlacedSizedAndBlended) {
    test::TempDir dir{"vantile-watermark"};
    const std::string mark = RedMark(dir.Path()).string();
    const struct {
        const char* name;
        Gravity position;
        int opacity, scale;
        std::pair<int, int> inside, outside; // a pixel under the mark, one beside it
        Rgba under;
    } cases[] = {
        {"southeast", Gravity::SouthEast, 100, 0, {79, 39}, {59, 39}, kRed},
        {"northwest", Gravity::NorthWest, 100, 0, {0, 0}, {20, 0}, kRed},
        {"centre", Gravity::Centre, 100, 0, {30, 15}, {29, 15}, kRed},
        {"half opaque", Gravity::SouthEast, 50, 0, {79, 39}, {59, 39}, {255, 127, 127, 255}},
        {"half the width", Gravity::NorthWest, 100, 50, {39, 19}, {40, 0}, kRed},
        {"wider than the picture", Gravity::NorthWest, 100, 100, {79, 39}, {0, 0}, kRed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConversionSettings s = PngWith();
        s.Watermark = mark;
        s.WatermarkPosition = c.position;
        s.WatermarkOpacity = c.opacity;
        s.WatermarkScale = c.scale;
        const TBitmap out = Converted(s, test::AlphaImage(80, 40, [](int, int) { return kWhite; }));
        EXPECT_EQ(At(out, c.inside.first, c.inside.second), c.under);
        if (c.scale < 100) {
            EXPECT_EQ(At(out, c.outside.first, c.outside.second), kWhite);
        }
    }
    // Over a transparent picture, the mark is opaque where it is drawn.
    ConversionSettings s = PngWith();
    s.Watermark = mark;
    const TBitmap out = Converted(s, test::AlphaImage(40, 40, [](int, int) {
                                      return Rgba{0, 0, 0, 0};
                                  }));
    EXPECT_EQ(At(out, 39, 39), kRed);
    EXPECT_EQ(At(out, 0, 0)[3], 0);
    // A mark changed on disk is read again.
    RedMark(dir.Path(), kGreen);
    EXPECT_EQ(At(Converted(s, test::AlphaImage(40, 40, [](int, int) { return kWhite; })), 39, 39),
              kGreen);
    // Opacity 0 draws nothing.
    s.WatermarkOpacity = 0;
    EXPECT_EQ(At(Converted(s, test::AlphaImage(40, 40, [](int, int) { return kWhite; })), 39, 39),
              kWhite);
}

TEST(Watermark, AFileThatIsNotAPictureIsRefusedBeforeAnything) {
    test::TempDir dir{"vantile-watermark"};
    const auto text = dir / "logo.png";
    std::ofstream(text) << "pas une image";
    for (const auto& path : {text, dir / "absent.png"}) {
        try {
            WatermarkPicture(path.string());
            ADD_FAILURE() << "read " << path;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message().rfind("Filigrane « " + path.string() + " » : ", 0), 0u)
                << e.Message();
        }
        EXPECT_THROW(cli::ParseOptions(
                         {"--watermark", path.string(), "-o", dir.Path().string(), "photo.jpg"}),
                     cli::UsageError);
    }
}

} // namespace
} // namespace vantile
