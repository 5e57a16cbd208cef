// JPEG sources decoded straight into the size step, decoded smaller with
// ShrinkOnLoad, and the pixel memory kept between pictures.
#include "convert/Conversion.h"
#include "convert/UprightSource.h"
#include "formats/jpeg/JpegImage.h"
#include "image/Bitmap.h"
#include "image/Picture.h"
#include "platform/ScriptedPrompts.h"
#include "platform/Stream.h"
#include "resample/BilinearResize.h"
#include "resample/Resampler.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

using namespace vantile;
using vantile::test::ReadAll;
using vantile::test::TempDir;

namespace {

TBitmap Noise(int w, int h, unsigned seed) {
    TBitmap b(w, h, TPixelFormat::pf24bit);
    std::mt19937 random(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 3 * w; ++x)
            b.ScanLine(y)[x] = static_cast<uint8_t>(random());
    return b;
}

// Smooth enough for a JPEG to keep, varied enough that every row differs.
TBitmap Photo(int w, int h) {
    TBitmap b(w, h, TPixelFormat::pf24bit);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = b.ScanLine(y) + 3 * x;
            p[0] = static_cast<uint8_t>(x * 255 / w);
            p[1] = static_cast<uint8_t>((y * 7 + x) % 256);
            p[2] = static_cast<uint8_t>((x ^ y) & 0xFF);
        }
    return b;
}

void WriteJpeg(const TBitmap& image, const std::filesystem::path& path) {
    TJPEGImage jpeg;
    jpeg.SetCompressionQuality(92);
    jpeg.Assign(image);
    TMemoryStream out;
    jpeg.SaveToStream(out);
    vantile::test::WriteText(path, std::string(out.Data().begin(), out.Data().end()));
}

std::vector<uint8_t> Pixels(const TBitmap& b) {
    std::vector<uint8_t> bytes;
    for (int y = 0; y < b.Height(); ++y)
        bytes.insert(bytes.end(), b.ScanLine(y),
                     b.ScanLine(y) + 3 * static_cast<size_t>(b.Width()));
    return bytes;
}

// Loads source for the given use and converts it into output, as a run does.
void Convert(const std::filesystem::path& source, const std::filesystem::path& output,
             const ConversionSettings& settings, SourceUse use) {
    TPicture picture;
    LoadUprightSource(source, picture, settings, use);
    ScriptedPrompts prompts;
    ASSERT_EQ(ConvertImageTo(settings, picture, output, prompts,
                             [](const std::filesystem::path&) { return WriteDecision::Write; }),
              ConvertOutcome::Done);
}

ConversionSettings Sized(int w, int h, OutputFormat format = OutputFormat::Bmp) {
    ConversionSettings s;
    s.OutputFormat = format;
    s.SizeChoice = SizeChoice::Custom;
    s.CustomWidth = w;
    s.CustomHeight = h;
    s.KeepProportions = false;
    return s;
}

} // namespace

// Rows fed one at a time give the bytes of the whole-picture resize, whether
// output rows fall on source rows, between them, or repeat them.
TEST(StreamedResize, GivesTheBytesOfTheWholePictureResize) {
    const struct {
        int sw, sh, w, h;
    } cases[] = {{40, 30, 16, 12}, {40, 30, 13, 7},    {17, 23, 40, 50}, {5, 3, 5, 3},
                 {9, 1, 4, 6},     {1, 9, 3, 2},       {64, 48, 64, 1},  {30, 40, 1, 1},
                 {31, 29, 300, 3}, {200, 150, 37, 211}};
    for (const auto& c : cases) {
        const TBitmap source = Noise(c.sw, c.sh, static_cast<unsigned>(c.sw * 100 + c.h));
        TBitmap whole;
        ResizeBilinear(source, whole, c.w, c.h);
        TStreamedResize streamed(c.sw, c.sh, c.w, c.h);
        for (int y = 0; y < c.sh; ++y) {
            std::memcpy(streamed.Row(y), source.ScanLine(y), 3 * static_cast<size_t>(c.sw));
            streamed.RowFilled(y);
        }
        const TBitmap result = streamed.TakeResult();
        ASSERT_EQ(result.Width(), c.w);
        ASSERT_EQ(result.Height(), c.h);
        EXPECT_EQ(Pixels(result), Pixels(whole))
            << c.sw << "x" << c.sh << " -> " << c.w << "x" << c.h;
    }
}

// The decoded-into-the-size-step path writes the very file the whole-picture
// path writes: bilinear resizes (with the pre-shrink of a large source to a
// small size), and the paths that fall back on a whole picture.
TEST(DecodeIntoSizeStep, WritesTheFileTheWholePictureGives) {
    TempDir dir;
    const auto small = dir / "small.jpg";
    const auto large = dir / "large.jpg"; // over 4 megapixels: pre-shrunk to small sizes
    WriteJpeg(Photo(203, 157), small);
    WriteJpeg(Photo(2050, 1990), large);
    ConversionSettings plain = Sized(64, 48);
    plain.Bilinear = false;
    ConversionSettings kept = Sized(100, 80);
    kept.SizeChoice = SizeChoice::Size160x100;
    kept.KeepProportions = true;
    ConversionSettings same = Sized(10, 10);
    same.SizeChoice = SizeChoice::NoResize;
    const struct {
        const char* name;
        std::filesystem::path source;
        ConversionSettings settings;
    } cases[] = {{"down", small, Sized(80, 61)},
                 {"up", small, Sized(419, 300, OutputFormat::Jpeg)},
                 {"pre-shrink", large, Sized(120, 90)},
                 {"large to 800", large, Sized(800, 600, OutputFormat::Jpeg)},
                 {"proportions", large, kept},
                 {"no bilinear", small, plain},
                 {"no resize", small, same}};
    for (const ResizeFilter filter :
         {ResizeFilter::Lanczos3, ResizeFilter::Linear, ResizeFilter::Classic})
        for (auto c : cases) {
            c.settings.Filter = filter;
            const std::string name = std::string(c.name) + "-" + FilterName(filter);
            const auto whole = dir / (name + "-whole" + ExtensionOf(c.settings.OutputFormat));
            const auto rows = dir / (name + "-rows" + ExtensionOf(c.settings.OutputFormat));
            Convert(c.source, whole, c.settings, SourceUse::Display);
            Convert(c.source, rows, c.settings, SourceUse::ConversionOnly);
            const std::string expected = ReadAll(whole);
            EXPECT_FALSE(expected.empty()) << name;
            EXPECT_TRUE(ReadAll(rows) == expected) << name;
        }
}

// A picture that needs its whole self first (turned upright, greyscale) comes
// from the load as a raster image even when nothing shows it.
TEST(DecodeIntoSizeStep, OnlyUprightColourJpegsStayUndecoded) {
    TempDir dir;
    const auto colour = dir / "colour.jpg";
    WriteJpeg(Photo(40, 30), colour);
    TBitmap grey = Photo(40, 30);
    grey.SetPixelFormat(TPixelFormat::pf8bit);
    TJPEGImage greyJpeg;
    greyJpeg.SetGrayscale(true);
    greyJpeg.Assign(grey);
    TMemoryStream greyBytes;
    greyJpeg.SaveToStream(greyBytes);
    const auto greyFile = dir / "grey.jpg";
    vantile::test::WriteText(greyFile,
                             std::string(greyBytes.Data().begin(), greyBytes.Data().end()));

    const ConversionSettings settings = Sized(20, 15);
    const struct {
        std::filesystem::path file;
        SourceUse use;
        bool undecoded;
    } cases[] = {{colour, SourceUse::ConversionOnly, true},
                 {colour, SourceUse::Conversion, false},
                 {colour, SourceUse::Display, false},
                 {greyFile, SourceUse::ConversionOnly, false}};
    for (const auto& c : cases) {
        TPicture picture;
        LoadUprightSource(c.file, picture, settings, c.use);
        EXPECT_EQ(dynamic_cast<const TJPEGImage*>(picture.Graphic()) != nullptr, c.undecoded)
            << c.file << " " << static_cast<int>(c.use);
    }
}

// The smallest of 1/2, 1/4 and 1/8 whose picture still covers the result on
// both sides, libjpeg rounding the scaled sides up (for the classic
// interpolation; the resampler's filters keep twice the result, below).
TEST(ShrinkOnLoad, PicksTheSmallestScaleThatStillCoversTheResult) {
    ConversionSettings fit = Sized(800, 600);
    fit.Filter = ResizeFilter::Classic;
    fit.SizeChoice = SizeChoice::Size800x600;
    fit.KeepProportions = true;
    fit.FitInside = true;
    fit.ShrinkOnLoad = true;
    ConversionSettings box = Sized(800, 600);
    box.Filter = ResizeFilter::Classic;
    box.ShrinkOnLoad = true;
    ConversionSettings noEnlarge = fit;
    noEnlarge.NoEnlarge = true;
    ConversionSettings none = fit;
    none.SizeChoice = SizeChoice::NoResize;
    ConversionSettings off = fit;
    off.ShrinkOnLoad = false;
    const struct {
        const char* name;
        const ConversionSettings& settings;
        int w, h;
        bool turned;
        TJPEGScale scale;
    } cases[] = {
        {"12 MP to 800 x 600", fit, 4000, 3000, false, TJPEGScale::Quarter},
        {"exactly eight times", fit, 6400, 4800, false, TJPEGScale::Eighth},
        {"rounded up to cover", fit, 6393, 4793, false, TJPEGScale::Eighth},
        {"one pixel short", fit, 6392, 4792, false, TJPEGScale::Quarter},
        {"twice", fit, 1600, 1200, false, TJPEGScale::Half},
        {"halves rounded up still cover", fit, 1599, 1199, false, TJPEGScale::Half},
        {"under twice", fit, 1590, 1190, false, TJPEGScale::Full},
        {"portrait fits by height", fit, 3600, 4800, false, TJPEGScale::Eighth},
        {"stored on its side", fit, 4800, 3600, true, TJPEGScale::Eighth},
        {"the same, upright as stored", fit, 4800, 3600, false, TJPEGScale::Quarter},
        {"box without proportions", box, 6400, 1000, false, TJPEGScale::Full},
        {"box, both sides large", box, 3300, 2500, false, TJPEGScale::Quarter},
        {"smaller than the box, never enlarged", noEnlarge, 700, 500, false, TJPEGScale::Full},
        {"no size step", none, 6400, 4800, false, TJPEGScale::Full},
        {"switched off", off, 6400, 4800, false, TJPEGScale::Full},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShrinkOnLoadScale(c.settings, c.w, c.h, c.turned), c.scale) << c.name;
}

// The resampler's filters (and plain stretching, which the classic rule keeps)
// get a decode at least twice the result on both sides.
TEST(ShrinkOnLoad, LeavesTheFiltersAtLeastTwiceTheResult) {
    ConversionSettings fit = Sized(800, 600);
    fit.SizeChoice = SizeChoice::Size800x600;
    fit.KeepProportions = true;
    fit.FitInside = true;
    fit.ShrinkOnLoad = true;
    ConversionSettings linear = fit;
    linear.Filter = ResizeFilter::Linear;
    ConversionSettings plain = fit;
    plain.Bilinear = false;
    const struct {
        const char* name;
        const ConversionSettings& settings;
        int w, h;
        TJPEGScale scale;
    } cases[] = {
        {"16 times", fit, 12800, 9600, TJPEGScale::Eighth},
        {"rounded up to twice", fit, 12793, 9593, TJPEGScale::Eighth},
        {"just under 16 times", fit, 12792, 9592, TJPEGScale::Quarter},
        {"12 MP to 800 x 600", fit, 4000, 3000, TJPEGScale::Half},
        {"just over four times", linear, 3264, 2448, TJPEGScale::Half},
        {"under four times", fit, 3190, 2390, TJPEGScale::Full},
        {"plain stretching covers only", plain, 3264, 2448, TJPEGScale::Quarter},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShrinkOnLoadScale(c.settings, c.w, c.h, false), c.scale) << c.name;
}

// The output has the size the full decode gives, from other pixels.
TEST(ShrinkOnLoad, GivesTheFullSizeResultFromASmallerDecode) {
    TempDir dir;
    const auto source = dir / "wide.jpg";
    WriteJpeg(Photo(1700, 1300), source);
    ConversionSettings settings;
    settings.SizeChoice = SizeChoice::Size320x200;
    settings.FitInside = true;
    for (const SourceUse use : {SourceUse::Conversion, SourceUse::ConversionOnly}) {
        settings.ShrinkOnLoad = false;
        Convert(source, dir / "full.bmp", settings, use);
        settings.ShrinkOnLoad = true;
        Convert(source, dir / "fast.bmp", settings, use);
        TPicture full, fast;
        full.LoadFromFile(dir / "full.bmp");
        fast.LoadFromFile(dir / "fast.bmp");
        ASSERT_EQ(fast.Width(), full.Width());
        ASSERT_EQ(fast.Height(), full.Height());
        EXPECT_EQ(full.Width(), 262); // 1700 x 1300 into 320 x 200
        EXPECT_NE(ReadAll(dir / "full.bmp"), ReadAll(dir / "fast.bmp"));
    }
}

// The smaller decode feeds the same resampler, told how much of the picture
// its rounded-up rows cover: the result stays close to the full decode's, at
// each scale, with no shift.
TEST(ShrinkOnLoad, StaysCloseToTheFullDecode) {
    TempDir dir;
    const auto source = dir / "smooth.jpg";
    const int w = 2001, h = 1503; // not a multiple of 8: the last block is partial
    TBitmap smooth(w, h, TPixelFormat::pf24bit);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = smooth.ScanLine(y) + 3 * x;
            p[0] = static_cast<uint8_t>(128 + 100 * std::sin(x / 37.0) * std::cos(y / 23.0));
            p[1] = static_cast<uint8_t>(x * 255 / w);
            p[2] = static_cast<uint8_t>(x > w / 3 && y < h / 2 ? 230 : 20);
        }
    WriteJpeg(smooth, source);
    for (const int side : {400, 200, 120}) { // decoded at 1/2, 1/4, 1/8
        ConversionSettings settings = Sized(side, side * h / w);
        TBitmap results[2];
        for (const bool fast : {false, true}) {
            settings.ShrinkOnLoad = fast;
            Convert(source, dir / "out.bmp", settings, SourceUse::ConversionOnly);
            TPicture picture;
            picture.LoadFromFile(dir / "out.bmp");
            results[fast] = picture.Bitmap();
        }
        ASSERT_EQ(results[0].Width(), results[1].Width());
        double squares = 0;
        const std::vector<uint8_t> full = Pixels(results[0]), fast = Pixels(results[1]);
        for (size_t i = 0; i < full.size(); ++i)
            squares += (full[i] - fast[i]) * (full[i] - fast[i]);
        const double psnr = 10 * std::log10(255.0 * 255.0 * full.size() / squares);
        EXPECT_GE(psnr, 45.0) << side;
    }
}

// A block kept from an earlier picture comes back with its old bytes: a new
// grid's row padding must still be zero, for the files written from it.
TEST(PixelStore, ReusedMemoryKeepsRowPaddingZero) {
    pixelstore::Trim();
    {
        TBitmap dirty(1001, 700, TPixelFormat::pf24bit);
        std::memset(dirty.Bits().data(), 0xAB, dirty.Bits().size());
    }
    EXPECT_GE(pixelstore::CachedBytes(), size_t{1001 * 3 + 1} * 700);
    TBitmap reused;
    reused.SetPixelFormat(TPixelFormat::pf24bit);
    reused.SetSizeUnfilled(999, 700); // 2997 bytes of pixels in a 3000-byte row
    EXPECT_EQ(pixelstore::CachedBytes(), 0u);
    for (int y = 0; y < reused.Height(); ++y)
        for (size_t i = 2997; i < reused.Stride(); ++i)
            ASSERT_EQ(reused.ScanLine(y)[i], 0) << y;
    TBitmap white(999, 700, TPixelFormat::pf24bit); // SetSize still fills white
    EXPECT_EQ(white.ScanLine(350)[1500], 255);
    pixelstore::Trim();
    EXPECT_EQ(pixelstore::CachedBytes(), 0u);
}
