// Target geometry, output names, the overwrite question and the size paths.
#include "convert/Conversion.h"
#include "convert/SourceLoading.h"
#include "convert/WriteSteps.h"
#include "image/Bitmap.h"
#include "image/Picture.h"
#include "platform/Errors.h"
#include "platform/ScriptedPrompts.h"
#include "platform/Stream.h"
#include "support/ConvertNamed.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace vantile;
using vantile::test::ReadAll;
using vantile::test::TempDir;
using vantile::test::WriteText;

namespace {

// The picture takes ownership of the bitmap through the unique_ptr, and tests that need particular
// pixels write them afterwards through Bitmap().
TPicture PictureOf(int w, int h, TPixelFormat format = TPixelFormat::pf24bit) {
    TPicture p;
    p.SetGraphic(std::make_unique<TBitmap>(w, h, format));
    return p;
}

// Counts entries directly inside the folder, without descending. A leftover temporary file adds
// one to the count, which is how the write tests notice it.
int FilesIn(const std::filesystem::path& folder) {
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder))
        ++n;
    return n;
}

} // namespace

// Ties go to the even neighbour, so 100.5 gives 100 but 101.5 gives 102. The size table below
// depends on this: 320x201 and 320x203 halved give heights of 100 and 102.
TEST(Geometry, RoundHalfEven) {
    EXPECT_EQ(RoundHalfEven(100.5), 100);
    EXPECT_EQ(RoundHalfEven(101.5), 102);
    EXPECT_EQ(RoundHalfEven(2.4999), 2);
    EXPECT_EQ(RoundHalfEven(-0.5), 0);
    EXPECT_EQ(RoundHalfEven(1066.6667), 1067);
}

// With proportions kept, a fixed size is applied to the source's longer side: 1000x750 at 160x100
// scales by 160/1000, so its height becomes 120 and passes the box's 100. A square source follows
// the height, so 1000x1000 at 800x600 gives 600x600. In the custom rows the smaller custom side is
// the one met: 1600x900 at 800x600 scales by 600/900 to 1067x600, while 600x800 scales by 600/1600
// to 600x338.
TEST(Geometry, SizeChoicesGiveTheirTargets) {
    struct Case {
        int w, h;
        SizeChoice choice;
        bool keep;
        // Zero means the row leaves the custom sides of the settings at their defaults.
        double customW, customH;
        int outW, outH;
        // Expected when a source of more than 4 million pixels goes to a small target. 3000x2000
        // to 120x80 sets it; 2000x2000, exactly 4 million, does not, and neither does 3000x2000 to
        // 640x427.
        bool preShrink;
        const char* suffix;
    } cases[] = {
        {1000, 750, SizeChoice::Size160x100, true, 0, 0, 160, 120, false, "_160"},
        {750, 1000, SizeChoice::Size160x100, true, 0, 0, 75, 100, false, "_160"},
        {1000, 1000, SizeChoice::Size800x600, true, 0, 0, 600, 600, false, "_800"},
        {320, 201, SizeChoice::Size160x100, true, 0, 0, 160, 100, false, "_160"},
        {320, 203, SizeChoice::Size160x100, true, 0, 0, 160, 102, false, "_160"},
        {1600, 900, SizeChoice::Custom, true, 800, 600, 1067, 600, false, "_Autre"},
        {1600, 900, SizeChoice::Custom, true, 600, 800, 600, 338, false, "_Autre"},
        {3000, 2000, SizeChoice::Size120x90, true, 0, 0, 120, 80, true, "_120"},
        {3000, 2000, SizeChoice::Size640x480, true, 0, 0, 640, 427, false, "_640"},
        {2000, 2000, SizeChoice::Size120x90, true, 0, 0, 90, 90, false, "_120"},
        {5000, 3000, SizeChoice::NoResize, true, 0, 0, 5000, 3000, false, ""},
        // Proportions not kept: exactly the chosen box.
        {1000, 1000, SizeChoice::Size800x600, false, 0, 0, 800, 600, false, "_800"},
        {3000, 2000, SizeChoice::Custom, false, 333, 44, 333, 44, true, "_Autre"},
        // A thin source never rounds to nothing.
        {1000, 1, SizeChoice::Size120x90, true, 0, 0, 120, 1, false, "_120"},
        // The examples the help gives, and today's large screens.
        {3500, 1500, SizeChoice::Size800x600, true, 0, 0, 800, 343, false, "_800"},
        {3500, 1500, SizeChoice::Custom, true, 800, 600, 1400, 600, false, "_Autre"},
        {3000, 4000, SizeChoice::Custom, true, 1600, 1600, 1600, 2133, false, "_Autre"},
        {1920, 1080, SizeChoice::Custom, true, 7680, 4320, 7680, 4320, false, "_Autre"},
        {1000, 1000, SizeChoice::Custom, false, 16384, 3840, 16384, 3840, false, "_Autre"},
    };
    for (const Case& c : cases) {
        ConversionSettings s;
        s.SizeChoice = c.choice;
        s.KeepProportions = c.keep;
        if (c.customW > 0) {
            s.CustomWidth = c.customW;
            s.CustomHeight = c.customH;
        }
        const TargetGeometry g = ComputeTargetGeometry(s, c.w, c.h);
        SCOPED_TRACE(testing::Message()
                     << c.w << "x" << c.h << " choice " << static_cast<int>(c.choice));
        EXPECT_EQ(g.Width(), c.outW);
        EXPECT_EQ(g.Height(), c.outH);
        EXPECT_EQ(g.PreShrink, c.preShrink);
        EXPECT_EQ(g.Suffix, c.suffix);
        // No row here sets NoEnlarge, so each choice other than NoResize must ask for a resize.
        EXPECT_EQ(g.Resize, c.choice != SizeChoice::NoResize);
    }
    ConversionSettings s;
    s.SizeChoice = SizeChoice::Size160x100;
    // The scale is the single factor applied to both sides, here 160/1000.
    EXPECT_DOUBLE_EQ(ComputeTargetGeometry(s, 1000, 750).Scale, 0.16);
}

// Every source shape against every size choice, with and without never
// enlarging: a fitted result stays inside the chosen box on both sides and,
// with proportions, keeps the source's shape as closely as whole pixels allow.
TEST(Geometry, FitInsideNeverExceedsTheBox) {
    // The slivers test the lower limit of one pixel: 3000x10 at 160 wide has a height of 0.53,
    // which rounds to 1, while 7x5000 at 100 high has a width of 0.14, which would round to 0 and
    // must be held at 1.
    const std::pair<int, int> shapes[] = {{4000, 3000}, {3000, 4000}, {1000, 1000}, {3000, 10},
                                          {10, 3000},   {101, 99},    {50, 40},     {1, 1},
                                          {1920, 1080}, {7, 5000}};
    // The last two boxes are as thin as the sliver shapes, so either side of a box can be the one
    // that limits the result.
    const std::pair<double, double> customs[] = {{800, 600}, {600, 800}, {10, 3000}, {3000, 10}};
    for (const SizeChoiceRow& row : SizeChoiceTable()) {
        // This relies on the order of the enum: a choice placed before Percent is checked as a
        // box, so the percentage and edge choices have to come from Percent onwards.
        if (row.choice >= SizeChoice::Percent)
            continue; // a scale, not a box (below)
        for (const auto& [customW, customH] : customs) {
            // Fixed sizes do not use the custom sides, so they run once, with the 800x600 pair,
            // instead of four times with the same result.
            if (row.choice != SizeChoice::Custom && customW != 800)
                continue;
            for (const auto& [w, h] : shapes) {
                for (bool noEnlarge : {false, true}) {
                    ConversionSettings s;
                    s.SizeChoice = row.choice;
                    s.FitInside = true;
                    s.NoEnlarge = noEnlarge;
                    s.CustomWidth = customW;
                    s.CustomHeight = customH;
                    const TargetGeometry g = ComputeTargetGeometry(s, w, h);
                    SCOPED_TRACE(testing::Message()
                                 << w << "x" << h << " into " << row.caption << " " << customW
                                 << "x" << customH << (noEnlarge ? " never enlarged" : ""));
                    // Without a resize there is no box to stay inside, so the result is compared
                    // with the source's own size and the checks below are skipped.
                    if (row.choice == SizeChoice::NoResize) {
                        EXPECT_EQ(std::pair(g.Width(), g.Height()), std::pair(w, h));
                        continue;
                    }
                    // A zero reference side in the table means that the box takes its side from
                    // the custom settings.
                    const double boxW = row.referenceWidth ? row.referenceWidth : customW;
                    const double boxH = row.referenceHeight ? row.referenceHeight : customH;
                    EXPECT_LE(g.Width(), boxW);
                    EXPECT_LE(g.Height(), boxH);
                    // One side reaches the box (or the source's own size).
                    const double reach = noEnlarge ? std::min({1.0, boxW / w, boxH / h})
                                                   : std::min(boxW / w, boxH / h);
                    // The smaller of the two ratios decides. 4000x3000 into 160x100 has ratios
                    // 0.04 and 0.0333, so it becomes 133x100. With never enlarging the ratio is
                    // also capped at 1: 50x40 into 800x600 would grow 15 times, but stays 50x40.
                    EXPECT_EQ(g.Width(), std::max(1, RoundHalfEven(w * reach)));
                    EXPECT_EQ(g.Height(), std::max(1, RoundHalfEven(h * reach)));
                    EXPECT_EQ(g.Suffix, row.suffix);
                }
            }
        }
    }
    // The design's own rule stays the default: the longer side decides.
    ConversionSettings s;
    s.SizeChoice = SizeChoice::Size160x100;
    // The longer side gives 160/400 = 0.4, and 300 x 0.4 = 120 is allowed to pass the box's 100.
    EXPECT_EQ(ComputeTargetGeometry(s, 400, 300).Height(), 120);
    s.FitInside = true;
    // Fitting inside takes the smaller ratio, 100/300, so the width drops from 160 to 133.
    EXPECT_EQ(ComputeTargetGeometry(s, 400, 300).Width(), 133);
    EXPECT_EQ(ComputeTargetGeometry(s, 400, 300).Height(), 100);
}

// A percentage or an edge scales both sides, whatever the proportions box
// says, and names the output after its value.
TEST(Geometry, PercentAndEdgesScaleBothSides) {
    // An edge choice scales by value / edge: ShortEdge 800 on 4000x3000 is 800/3000, giving
    // 1067x800. The suffix carries the requested value even when NoEnlarge holds the size back, so
    // 250 percent of 300x200 stays 300x200 and is still named _250pc. LongEdge 100 on 5000x2 gives
    // a height of 0.04, held at 1.
    const struct {
        int w, h;
        SizeChoice choice;
        int value;
        bool noEnlarge;
        int outW, outH;
        const char* suffix;
    } cases[] = {
        {4000, 3000, SizeChoice::Percent, 50, false, 2000, 1500, "_50pc"},
        {4000, 3000, SizeChoice::Percent, 1, false, 40, 30, "_1pc"},
        {300, 200, SizeChoice::Percent, 1000, false, 3000, 2000, "_1000pc"},
        {300, 200, SizeChoice::Percent, 250, true, 300, 200, "_250pc"},
        {4000, 3000, SizeChoice::LongEdge, 1600, false, 1600, 1200, "_L1600"},
        {3000, 4000, SizeChoice::LongEdge, 1600, false, 1200, 1600, "_L1600"},
        {3500, 1500, SizeChoice::LongEdge, 800, false, 800, 343, "_L800"},
        {4000, 3000, SizeChoice::ShortEdge, 800, false, 1067, 800, "_S800"},
        {3000, 4000, SizeChoice::ShortEdge, 800, false, 800, 1067, "_S800"},
        {640, 480, SizeChoice::ShortEdge, 3840, false, 5120, 3840, "_S3840"},
        {640, 480, SizeChoice::ShortEdge, 3840, true, 640, 480, "_S3840"},
        {5000, 2, SizeChoice::LongEdge, 100, false, 100, 1, "_L100"},
    };
    for (const auto& c : cases) {
        // Unlike the box choices, these must give the same size with KeepProportions off.
        for (const bool keep : {true, false}) {
            ConversionSettings s;
            s.SizeChoice = c.choice;
            // The value goes into all three fields, so one table column serves whichever of the
            // three the choice uses.
            s.SizePercent = s.LongEdge = s.ShortEdge = c.value;
            s.NoEnlarge = c.noEnlarge;
            s.KeepProportions = keep;
            const TargetGeometry g = ComputeTargetGeometry(s, c.w, c.h);
            SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " " << c.suffix);
            EXPECT_EQ(std::pair(g.Width(), g.Height()), std::pair(c.outW, c.outH));
            EXPECT_EQ(g.Suffix, c.suffix);
        }
    }
}

TEST(Geometry, NeverEnlargeKeepsSmallPicturesAtTheirSize) {
    // FitInside stays off, so with proportions the longer side still decides. 800x100 has a scale
    // of 800/800 = 1 and needs no resize. Without proportions each side is capped separately:
    // 1000x80 has its width cut to 800 and its height kept at 80, which counts as a resize because
    // one side changed.
    struct Case {
        int w, h;
        SizeChoice choice;
        bool keep;
        int outW, outH;
        // False when both sides come out at the source's size, even though a size was chosen.
        bool resize;
    } cases[] = {
        {100, 80, SizeChoice::Size800x600, true, 100, 80, false},    // smaller: kept
        {1600, 1200, SizeChoice::Size800x600, true, 800, 600, true}, // larger: reduced
        {800, 100, SizeChoice::Size800x600, true, 800, 100, false},  // its longer side fits
        {100, 80, SizeChoice::Size800x600, false, 100, 80, false},
        {1000, 80, SizeChoice::Size800x600, false, 800, 80, true}, // each side on its own
        {100, 80, SizeChoice::Custom, true, 100, 80, false},
        {100, 80, SizeChoice::NoResize, true, 100, 80, false},
    };
    for (const Case& c : cases) {
        ConversionSettings s;
        s.SizeChoice = c.choice;
        s.KeepProportions = c.keep;
        s.NoEnlarge = true;
        const TargetGeometry g = ComputeTargetGeometry(s, c.w, c.h);
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " " << SizeRow(c.choice).caption);
        EXPECT_EQ(std::pair(g.Width(), g.Height()), std::pair(c.outW, c.outH));
        EXPECT_EQ(g.Resize, c.resize);
        EXPECT_EQ(g.Suffix, SizeRow(c.choice).suffix); // the suffix follows the choice
    }
}

TEST(Conversion, OutputNamesAndTables) {
    ConversionSettings s;
    s.SizeChoice = SizeChoice::Size160x100;
    s.OutputFormat = OutputFormat::Jpeg;
    // Just the last extension is replaced, so the dot inside "vacances.ete" survives, and the size
    // suffix goes before the new extension.
    EXPECT_EQ(test::NamedOutput("/d/vacances.ete.bmp", s), "/d/vacances.ete_160.jpg");
    s.SizeChoice = SizeChoice::Size320x200;
    s.OutputFormat = OutputFormat::Tga;
    EXPECT_EQ(test::NamedOutput("/d/vacances.ete.bmp", s), "/d/vacances.ete_320.tga");
    s.SizeChoice = SizeChoice::NoResize;
    s.OutputFormat = OutputFormat::TgaRle;
    // A name without an extension simply gains one, and NoResize adds no suffix. TgaRle shares
    // .tga with Tga, so the extension does not tell the two apart.
    EXPECT_EQ(test::NamedOutput("/d/photo", s), "/d/photo.tga");
    EXPECT_EQ(ExtensionOf(OutputFormat::Tif), ".tif");
    EXPECT_EQ(SuffixOf(SizeChoice::Custom), "_Autre");
    // The text is compared byte for byte, including the line break written as \n\r in that order.
    EXPECT_EQ(OverwriteQuestion("/d/a.bmp"),
              "Le fichier image /d/a.bmp existe !\n\rVoulez vous remplacer, ou abandonner les "
              "opérations ?");
}

TEST(Conversion, NoResizeWritesTheImageUnchangedAndPumpsOnce) {
    TempDir dir;
    TPicture source = PictureOf(7, 5, TPixelFormat::pf8bit);
    // One marked pixel shows that rows and columns keep their places on the way through the file.
    source.Bitmap().ScanLine(2)[3] = 77;
    ScriptedPrompts prompts;
    ConversionSettings s;
    // The default settings mean BMP output at the source's size. photo.pcx is not created here:
    // the picture comes from memory and the path serves to build the output name, photo.bmp.
    EXPECT_EQ(test::ConvertNamed(s, source, dir / "photo.pcx", prompts), ConvertOutcome::Done);
    TBitmap out;
    out.LoadFromFile(dir / "photo.bmp");
    EXPECT_EQ(out.Width(), 7);
    EXPECT_EQ(out.PixelFormat(), TPixelFormat::pf8bit);
    EXPECT_EQ(out.ScanLine(2)[3], 77);
    EXPECT_EQ(prompts.pumps, 1);
    EXPECT_TRUE(prompts.questions.empty());
    EXPECT_EQ(FilesIn(dir.Path()), 1); // no temporary file left behind
}

TEST(Conversion, ExistingFileAnswers) {
    struct Case {
        // No and None both keep the old file yet count as Done, so a run can go on to its next
        // picture. Abort is the one answer that gives Abandoned, and it does so without pumping.
        MsgButton answer;
        ConvertOutcome outcome;
        bool replaced;
        int pumps;
    } cases[] = {
        {MsgButton::Yes, ConvertOutcome::Done, true, 1},
        {MsgButton::No, ConvertOutcome::Done, false, 1},
        {MsgButton::None, ConvertOutcome::Done, false, 1},
        {MsgButton::Abort, ConvertOutcome::Abandoned, false, 0},
    };
    for (const Case& c : cases) {
        TempDir dir;
        WriteText(dir / "a.bmp", "old");
        TPicture source = PictureOf(3, 3);
        ScriptedPrompts prompts{c.answer};
        // Default settings add no suffix and write .bmp, so the output name is a.bmp itself, which
        // exists, and the question must be asked.
        EXPECT_EQ(test::ConvertNamed({}, source, dir / "a.bmp", prompts), c.outcome);
        // Stops the test here if nothing was asked, since the next checks index the first
        // question.
        ASSERT_EQ(prompts.questions.size(), 1u);
        EXPECT_EQ(prompts.questions[0].kind, MsgKind::Confirmation);
        EXPECT_EQ(prompts.questions[0].text, OverwriteQuestion(dir / "a.bmp"));
        EXPECT_EQ(prompts.questions[0].buttons, MsgButton::Yes | MsgButton::No | MsgButton::Abort);
        EXPECT_EQ(ReadAll(dir / "a.bmp") != "old", c.replaced);
        EXPECT_EQ(prompts.pumps, c.pumps);
        // One file is left whatever the answer, so a replacement leaves no temporary file beside
        // it.
        EXPECT_EQ(FilesIn(dir.Path()), 1);
    }
}

// The callback fails after writing part of its data. The error has to reach the caller, the old
// file has to keep its content, and the partly written temporary file has to be gone.
TEST(Conversion, FailedWriteKeepsTheOldFileAndLeavesNoPart) {
    TempDir dir;
    WriteText(dir / "a.bmp", "old");
    EXPECT_THROW(WriteThroughTemporary(dir / "a.bmp",
                                       [](TStream& out) {
                                           out.WriteBuffer("half a fi", 9);
                                           throw EWriteError(msg::WriteError);
                                       }),
                 EWriteError);
    EXPECT_EQ(ReadAll(dir / "a.bmp"), "old");
    EXPECT_EQ(FilesIn(dir.Path()), 1);
}

TEST(Conversion, SizePaths) {
    // 1600x1200 has under 2 million pixels and is resized directly, while 3000x2000 has 6 million
    // and is pre-shrunk first. Both routes run with and without bilinear.
    struct Case {
        int w, h;
        SizeChoice choice;
        bool bilinear;
        int outW, outH;
        TPixelFormat format;
    } cases[] = {
        {1600, 1200, SizeChoice::Size800x600, false, 800, 600, TPixelFormat::pfDevice},
        {1600, 1200, SizeChoice::Size800x600, true, 800, 600, TPixelFormat::pf24bit},
        {3000, 2000, SizeChoice::Size120x90, true, 120, 80, TPixelFormat::pf24bit},   // pre-shrunk
        {3000, 2000, SizeChoice::Size120x90, false, 120, 80, TPixelFormat::pfDevice}, // pre-shrunk
    };
    for (const Case& c : cases) {
        TempDir dir;
        TPicture source = PictureOf(c.w, c.h);
        ConversionSettings s;
        s.SizeChoice = c.choice;
        s.Bilinear = c.bilinear;
        ScriptedPrompts prompts;
        test::ConvertNamed(s, source, dir / "big.bmp", prompts);
        TBitmap out;
        // The name is rebuilt from the suffix table, so the 800x600 rows read big_800.bmp.
        out.LoadFromFile(dir / ("big" + SuffixOf(c.choice) + ".bmp"));
        EXPECT_EQ(out.Width(), c.outW);
        EXPECT_EQ(out.Height(), c.outH);
        // A device-dependent image is written as 24-bit; both come back 24-bit.
        EXPECT_EQ(out.PixelFormat(), TPixelFormat::pf24bit);
        EXPECT_EQ(source.Width(), c.w); // the source is never changed
    }
}

// Sharpening changes a reduction only: an enlargement and a picture kept at
// its size come out as without it, whatever the filter.
TEST(Conversion, SharpeningFollowsAReductionOnly) {
    TPicture source = PictureOf(64, 48);
    // Draws a checkerboard of 8-pixel squares, 20 and 230 in all three channels: pixel (0,0) is
    // 20, (8,0) is 230 and (8,8) is 20 again. Sharpening needs such edges to act on; on a flat
    // picture the reduction case would show no difference.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            std::fill_n(source.Bitmap().ScanLine(y) + 3 * x, 3, (x / 8 + y / 8) % 2 ? 230 : 20);
    const struct {
        SizeChoice choice;
        double w, h;
        bool changes;
    } cases[] = {{SizeChoice::Custom, 24, 18, true},
                 {SizeChoice::Custom, 640, 480, false},
                 {SizeChoice::NoResize, 0, 0, false}};
    for (const ResizeFilter filter :
         {ResizeFilter::Lanczos3, ResizeFilter::Linear, ResizeFilter::Classic})
        for (const auto& c : cases) {
            // A new folder for each case, and two file names within it, keep an earlier output
            // from raising the overwrite question.
            TempDir dir;
            ConversionSettings s;
            s.SizeChoice = c.choice;
            s.CustomWidth = c.w;
            s.CustomHeight = c.h;
            s.Filter = filter;
            std::string files[2];
            for (const bool sharpen : {false, true}) {
                s.Sharpen = sharpen;
                ScriptedPrompts prompts;
                const auto name = dir / (sharpen ? "sharp.bmp" : "plain.bmp");
                test::ConvertNamed(s, source, name, prompts);
                // The bool is the index: files[0] holds the plain result and files[1] the
                // sharpened one.
                files[sharpen] =
                    ReadAll(dir / ((sharpen ? "sharp" : "plain") + SuffixOf(c.choice) + ".bmp"));
            }
            // Two empty results would compare equal and let the unchanged cases pass.
            EXPECT_FALSE(files[0].empty());
            EXPECT_EQ(files[0] != files[1], c.changes) << FilterName(filter) << " " << c.w;
        }
}

TEST(SourceLoading, FitPreviewCases) {
    // The expected placement is left, top, width, height in a 458x291 panel. 640x480 scales by
    // 291/480 to 388x291 and is centred at (458 - 388) / 2 = 35. An odd gap is rounded down:
    // 300x200 leaves 91 rows, so the top is 45.
    struct Case {
        int a, b;
        PreviewPlacement expected;
    } cases[] = {
        {640, 480, {35, 0, 388, 291}}, // a 4:3 photo: the height decides, all of it shows
        {2000, 500, {0, 88, 458, 114}},
        {300, 200, {79, 45, 300, 200}}, // smaller than the panel: never enlarged
        {400, 1000, {171, 0, 116, 291}},
        {458, 291, {0, 0, 458, 291}}, // exactly the panel
        {459, 291, {0, 0, 458, 290}},
        {1, 1, {228, 145, 1, 1}},
        {10000, 1, {0, 145, 458, 1}}, // a sliver keeps one row
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitPreview(c.a, c.b, 458, 291), c.expected) << c.a << "x" << c.b;
}

TEST(SourceLoading, RegistryPathAndUnknownExtension) {
    TempDir dir;
    // The upper-case extension checks that the reader is found whatever the case of the name.
    TBitmap(4, 3, TPixelFormat::pf4bit).SaveToFile(dir / "Pic.BMP");
    TPicture preview;
    LoadSourceImage(dir / "Pic.BMP", preview);
    EXPECT_EQ(preview.Width(), 4);
    // The file exists and has content, so the failure comes from its extension and not from a
    // missing file.
    WriteText(dir / "x.xyz", "data");
    // A try block is used instead of EXPECT_THROW because the message itself is checked. FAIL is
    // reached when the load does not throw.
    try {
        LoadSourceImage(dir / "x.xyz", preview);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Extension de fichier graphique inconnue (.xyz)");
    }
    EXPECT_EQ(preview.Width(), 4); // the preview keeps its picture
}
