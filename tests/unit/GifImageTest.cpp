// The GIF image and its conversions: frames to raster images, raster images
// to frames through the colour reduction, the settings each image copies, and
// files that an independent decoder reads back to the same pixels.
#include "GifTestSupport.h"
#include "support/TempDir.h"

#include "formats/FormatTable.h"
#include "formats/gif/GifFormat.h"
#include "image/Canvas.h"
#include "image/Picture.h"
#include "image/PixelRows.h"
#include "image/Registry.h"
#include "support/ReaderTests.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

using namespace vantile;
using namespace vantile::GIFImage;
using namespace vantile::test;

namespace {

// Asks color(x, y) for each pixel, so a test can describe a picture as a formula.
template <class Color> TBitmap TrueColor(int width, int height, Color color) {
    TBitmap image;
    image.SetPixelFormat(TPixelFormat::pf24bit);
    image.SetSize(width, height);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = image.ScanLine(y);
        for (int x = 0; x < width; ++x) {
            const TRGB c = color(x, y);
            // 24-bit rows hold blue first, then green, then red.
            row[3 * x] = c.b;
            row[3 * x + 1] = c.g;
            row[3 * x + 2] = c.r;
        }
    }
    return image;
}

// The indices come one byte per pixel, row after row without padding, whatever the format;
// WriteRowIndices stores them at the format's own depth. There must be at least width * height of
// them.
TBitmap Indexed(TPixelFormat format, int width, int height, std::vector<TRGB> palette,
                const Bytes& indices) {
    TBitmap image;
    image.SetPixelFormat(format);
    image.SetSize(width, height);
    image.SetPalette(std::move(palette));
    for (int y = 0; y < height; ++y)
        WriteRowIndices(image, y, 0, width, indices.data() + static_cast<size_t>(y) * width);
    return image;
}

// Made for sizes up to 64 by 64: x = 63 gives 63 * 255 / 63 = 255, and a larger x or y would wrap
// round. Red and green step by at least 4 per pixel, so each pixel has its own colour; 64 by 64
// gives 4096 colours, far more than a GIF table holds.
TBitmap Gradient(int width, int height) {
    return TrueColor(width, height, [](int x, int y) {
        return TRGB{static_cast<uint8_t>(x * 255 / 63), static_cast<uint8_t>(y * 255 / 63),
                    static_cast<uint8_t>((x + y) * 2)};
    });
}

// Sets the three process-wide settings for one test and puts back the old ones.
class ScopedSettings {
public:
    // The old values are read in the initialiser list, before the body overwrites them. Guards may
    // be nested: they are destroyed in reverse order, so each puts back what it found.
    ScopedSettings(ReductionMethod method, DitherKind kind, int bits)
        : method_(ReductionMethodSetting.load()), kind_(DitherKindSetting.load()),
          bits_(PaletteBitsSetting.load()) {
        ReductionMethodSetting = method;
        DitherKindSetting = kind;
        PaletteBitsSetting = bits;
    }
    ~ScopedSettings() {
        ReductionMethodSetting = method_;
        DitherKindSetting = kind_;
        PaletteBitsSetting = bits_;
    }

private:
    ReductionMethod method_;
    DitherKind kind_;
    int bits_;
};

// The result must be kept in a named variable for the whole test; a discarded one would restore
// the old settings at once.
ScopedSettings SystemSettings() {
    return ScopedSettings(ReductionMethod::ReduceOctree, DitherKind::DitherBurkes, 8);
}

Bytes Save(const TGIFImage& image) {
    TMemoryStream stream;
    image.SaveToStream(stream);
    return stream.Data();
}

// A frame with the given local table and pixels, added to the image.
TGIFSubImage& AddFrame(TGIFImage& image, int left, int top, int width, int height,
                       const std::vector<TRGB>& table, const Bytes& pixels) {
    // The frame joins the image before it gets its bounds, and setting them widens the screen to
    // hold it: left 5 and width 10 give a screen width of 15. The bounds also make room for the
    // pixels, so they must precede the copy, which may bring at most width * height values. An
    // empty table leaves the frame to the global one.
    auto frame = std::make_unique<TGIFSubImage>(image);
    TGIFSubImage& added = *frame;
    image.AddFrame(std::move(frame));
    added.SetFrameBounds(left, top, width, height);
    added.LocalColors().ImportPalette(table);
    std::copy(pixels.begin(), pixels.end(), added.Pixels().begin());
    return added;
}

const TRGB kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255},
    kBlack{0, 0, 0};

// --- frames to raster images -------------------------------------------------

TEST(GifToRaster, AFrameOfTheScreenSizeBecomesAnExact8BitImage) {
    TGIFImage gif;
    const std::vector<TRGB> table{kRed, kGreen, kBlue, kWhite, {1, 2, 3}};
    Bytes pixels(100 * 80);
    // The value is (x + y) % 5, since i % 100 is x and i / 100 is y. Each row is the one above
    // shifted by one, so a row out of place shows up.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>((i % 100 + i / 100) % 5);
    AddFrame(gif, 0, 0, 100, 80, table, pixels);
    TBitmap raster;
    gif.CopyTo(raster);
    ASSERT_EQ(raster.PixelFormat(), TPixelFormat::pf8bit);
    ASSERT_EQ(raster.Width(), 100);
    ASSERT_EQ(raster.Height(), 80);
    for (int y = 0; y < 80; ++y)
        ASSERT_TRUE(
            std::equal(raster.ScanLine(y), raster.ScanLine(y) + 100, pixels.begin() + y * 100))
            << "row " << y;
    // The five colours are followed by black up to 256 entries.
    ASSERT_EQ(raster.Palette().size(), 256u);
    EXPECT_TRUE(std::equal(table.begin(), table.end(), raster.Palette().begin()));
    EXPECT_EQ(raster.Palette()[255], kBlack);
    // Assigning the GIF image to a raster image gives the same image.
    TBitmap assigned;
    assigned.Assign(&gif);
    EXPECT_EQ(assigned.PixelFormat(), TPixelFormat::pf8bit);
    EXPECT_TRUE(std::equal(assigned.Bits().begin(), assigned.Bits().end(), raster.Bits().begin()));
}

// The rest of the screen is transparent, as browsers show it; its transparent
// entry reads as white.
TEST(GifToRaster, ASmallerFirstFrameLiesOnATransparentScreen) {
    TGIFImage gif;
    gif.SetWidth(200);
    gif.SetHeight(200);
    gif.Header().GlobalColors().ImportPalette(std::vector<TRGB>{kBlack, kRed});
    // Covers x from 10 to 59 and y from 20 to 69. Value 1 is red in the global table, as the frame
    // has none of its own.
    AddFrame(gif, 10, 20, 50, 50, {}, Bytes(2500, 1));
    // A later frame covering everything does not take part.
    AddFrame(gif, 0, 0, 200, 200, {}, Bytes(40000, 0));
    TBitmap raster;
    gif.CopyTo(raster);
    ASSERT_EQ(raster.Width(), 200);
    ASSERT_EQ(raster.Height(), 200);
    ASSERT_EQ(raster.PixelFormat(), TPixelFormat::pf8bit);
    ASSERT_GE(raster.TransparentIndex(), 0);
    // The probes sit on both sides of the frame's edges: (59, 69) is its last pixel, (60, 69) and
    // (10, 70) are the first ones beyond it.
    const struct {
        int x, y;
        bool covered;
    } probes[] = {{10, 20, true},  {59, 69, true},  {9, 20, false},
                  {60, 69, false}, {10, 70, false}, {0, 0, false}};
    for (const auto& p : probes) {
        EXPECT_EQ(PixelAt(raster, p.x, p.y), p.covered ? kRed : kWhite) << p.x << "," << p.y;
        // The colour alone would not tell a transparent pixel from an opaque white one, so the
        // index is compared as well.
        EXPECT_EQ(raster.ScanLine(p.y)[p.x] == raster.TransparentIndex(), !p.covered)
            << p.x << "," << p.y;
    }
    // Drawing the image on a canvas shows the same picture.
    TBitmap canvas(200, 200, TPixelFormat::pf24bit);
    canvas.Canvas().Draw(0, 0, gif);
    EXPECT_EQ(PixelAt(canvas, 10, 20), kRed);
    EXPECT_EQ(PixelAt(canvas, 9, 20), kWhite);
}

// A file's frame may lie partly or wholly off its logical screen; the reader
// keeps both as the file gives them, and the picture is the frame clipped to
// the screen, transparent where the frame leaves it.
TEST(GifToRaster, AFirstFrameOffTheScreenIsClippedToIt) {
    // In the first case the frame covers x from 1 to 4 and y from 1 to 3; on a screen of 4 by 3
    // that leaves x from 1 to 3 and y from 1 to 2.
    const struct {
        const char* what;
        int left, top, width, height;
        std::vector<std::pair<int, int>> red, clear;
    } cases[] = {
        {"the screen's size, moved", 1, 1, 4, 3, {{1, 1}, {3, 2}}, {{0, 0}, {3, 0}, {0, 2}}},
        {"wholly to the right", 4, 0, 4, 3, {}, {{0, 0}, {3, 2}}},
        {"wholly below", 0, 3, 4, 3, {}, {{0, 0}, {3, 2}}},
        {"larger than the screen, at the origin", 0, 0, 6, 5, {{0, 0}, {3, 2}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TGIFImage gif;
        gif.Header().GlobalColors().ImportPalette(std::vector<TRGB>{kBlack, kRed});
        AddFrame(gif, c.left, c.top, c.width, c.height, {}, Bytes(c.width * c.height, 1));
        // Written straight into the descriptor and after AddFrame, which has widened the screen to
        // fit the frame. SetWidth and SetHeight would refuse a screen smaller than its frames.
        gif.Header().ScreenDescriptor().width = 4;
        gif.Header().ScreenDescriptor().height = 3;
        TBitmap raster;
        gif.CopyTo(raster);
        ASSERT_EQ(raster.Width(), 4);
        ASSERT_EQ(raster.Height(), 3);
        for (const auto& [x, y] : c.red)
            EXPECT_EQ(PixelAt(raster, x, y), kRed) << x << "," << y;
        // A transparent entry is expected exactly when some of the screen stays uncovered; the 6
        // by 5 frame covers it all and needs none.
        EXPECT_EQ(raster.TransparentIndex() >= 0, !c.clear.empty());
        for (const auto& [x, y] : c.clear)
            EXPECT_EQ(raster.ScanLine(y)[x], raster.TransparentIndex()) << x << "," << y;
    }
}

// The transparent colour becomes the raster's transparent entry, its colour kept.
TEST(GifToRaster, TransparentPixelsKeepTheirEntryAndGetAMaskBit) {
    TGIFImage gif;
    TGIFSubImage& frame = AddFrame(gif, 0, 0, 3, 1, {kRed, kGreen}, {0, 1, 0});
    auto control = std::make_unique<TGIFGraphicControlExtension>(frame);
    control->SetTransparent(true);
    control->SetTransparentColorIndex(1);
    frame.Extensions().Add(std::move(control));
    TBitmap raster;
    gif.CopyTo(raster);
    EXPECT_EQ(raster.TransparentIndex(), 1);
    ASSERT_GE(raster.Palette().size(), 2u);
    EXPECT_EQ(raster.Palette()[1], kGreen);
    EXPECT_EQ(raster.ScanLine(0)[1], 1);
    ASSERT_NE(frame.Mask(), nullptr);
    // The mask has one bit per pixel, leftmost pixel in the highest bit, so pixel 1 is 0x80 >> 1 =
    // 0x40.
    EXPECT_EQ(frame.Mask()->ScanLine(0)[0], 0x40);
}

TEST(GifToRaster, DitheredFramesUseTheColorCube) {
    TGIFImage gif;
    gif.PaintOptions = kPaintDither; // dither whatever the display
    TGIFSubImage& frame =
        AddFrame(gif, 0, 0, 4, 1, {kRed, kGreen, kBlue, {0, 0, 60}}, {0, 1, 2, 3});
    auto control = std::make_unique<TGIFGraphicControlExtension>(frame);
    control->SetTransparent(true);
    control->SetTransparentColorIndex(3);
    frame.Extensions().Add(std::move(control));
    const TBitmap* raster = frame.FrameRaster();
    ASSERT_NE(raster, nullptr);
    ASSERT_EQ(raster->Palette().size(), 256u);
    // The cube has six levels per channel, 51 apart, and the entry is 36 * r + 6 * g + b with
    // levels 0 to 5. Red is 36 * 5 = 180 and white 180 + 30 + 5 = 215; the entry after the cube is
    // black.
    EXPECT_EQ(raster->Palette()[36 * 5], kRed);
    EXPECT_EQ(raster->Palette()[215], kWhite);
    EXPECT_EQ(raster->Palette()[216], kBlack);
    const uint8_t* row = raster->ScanLine(0);
    // Pure red, green and blue are themselves cube colours, so they map exactly and leave no error
    // to carry into the next pixel.
    EXPECT_EQ((Bytes{row[0], row[1], row[2]}), (Bytes{36 * 5, 6 * 5, 5}));
    // The transparent pixel shows the cube entry of its colour, (0, 0, 51).
    EXPECT_EQ(row[3], 1);
    ASSERT_NE(frame.Mask(), nullptr);
    // Pixel 3 is the transparent one: 0x80 >> 3 = 0x10.
    EXPECT_EQ(frame.Mask()->ScanLine(0)[0], 0x10);
}

TEST(GifToRaster, AnImageWithoutAnyColorTableCannotBeRendered) {
    TGIFImage gif;
    // A frame without colours can be added and sized; the error comes when a palette is asked for.
    AddFrame(gif, 0, 0, 2, 1, {}, {0, 0});
    EXPECT_EQ(ErrorOf([&] { gif.Palette(); }), "No global or local color table defined");
    TBitmap raster;
    EXPECT_EQ(ErrorOf([&] { gif.CopyTo(raster); }), "No global or local color table defined");
}

// --- raster images to frames -------------------------------------------------

TEST(RasterToGif, TrueColorWithTheSystemSettingsGivesA256EntryTable) {
    const auto settings = SystemSettings();
    const TBitmap source = Gradient(64, 64);
    TGIFImage gif;
    gif.CopyFrom(&source);
    ASSERT_EQ(gif.Frames().Count(), 1);
    EXPECT_EQ(gif.Width(), 64);
    EXPECT_EQ(gif.Frames()[0].LocalColors().Count(), 256);
    EXPECT_EQ(source.PixelFormat(), TPixelFormat::pf24bit) << "the source is left as it was";
    const Bytes file = Save(gif);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 6), "GIF87a");
    // The packed byte of the screen descriptor follows the 6-byte signature and two 16-bit sizes.
    // Its top bit is clear in 0x77, so there is no global table.
    EXPECT_EQ(file[10], 0x77);
    // With no global table the image descriptor starts at offset 13, and its packed byte comes
    // after the separator and four 16-bit values. 0x87 is the local table bit plus size 7, which
    // means 2^(7 + 1) = 256 entries.
    EXPECT_EQ(file[13 + 9], 0x87);

    // Read back, the picture is the reduction's own 8-bit image.
    TBitmap copy(source);
    // The arguments must match SystemSettings, which the GIF took over when it was created; change
    // one and the other has to follow.
    const TBitmap reduced =
        BuildIndexedImage(copy, ReductionMethod::ReduceOctree, DitherKind::DitherBurkes, 8);
    TBitmap back;
    back.Assign(&gif);
    ASSERT_EQ(back.PixelFormat(), TPixelFormat::pf8bit);
    EXPECT_EQ(back.Palette(), reduced.Palette());
    EXPECT_TRUE(std::equal(back.Bits().begin(), back.Bits().end(), reduced.Bits().begin(),
                           reduced.Bits().end()));
}

TEST(RasterToGif, IndexedImagesKeepTheirPaletteAndValues) {
    const auto settings = SystemSettings();
    // The 16 pixels run from 15 down to 0, so each 4-bit value appears once and a swapped pair of
    // nibbles would be noticed.
    Bytes indices(8 * 2);
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = static_cast<uint8_t>(15 - i);
    const TBitmap source =
        Indexed(TPixelFormat::pf4bit, 8, 2,
                std::vector<TRGB>(DefaultPalette16().begin(), DefaultPalette16().end()), indices);
    TGIFImage gif;
    gif.CopyFrom(&source);
    const TGIFSubImage& frame = gif.Frames()[0];
    EXPECT_EQ(frame.LocalColors().Count(), 16);
    EXPECT_EQ(frame.LocalColors().Entries()[9], (TRGB{255, 0, 0}));
    // The source packs two pixels into a byte, while the frame holds one index per byte, which is
    // why the unpacked list can be compared directly.
    EXPECT_EQ(Bytes(frame.Pixels().begin(), frame.Pixels().end()), indices);
}

TEST(RasterToGif, WithoutReductionColorsTakeEntriesInOrderOfAppearance) {
    TGIFImage gif;
    gif.Reduction = ReductionMethod::ReduceNone;
    // The first row reads blue, red, green, blue, so the expected table lists the colours in that
    // order.
    const TBitmap three = TrueColor(4, 2, [](int x, int y) {
        return (x + y) % 3 == 0 ? kBlue : (x + y) % 3 == 1 ? kRed : kGreen;
    });
    gif.CopyFrom(&three);
    const TGIFColorMap& table = gif.Frames()[0].LocalColors();
    EXPECT_EQ(std::vector<TRGB>(table.Entries().begin(), table.Entries().end()),
              (std::vector<TRGB>{kBlue, kRed, kGreen}));
    // Three colours need 2 bits, stored as size 1: 0x80 | 1 = 0x81.
    EXPECT_EQ(Save(gif)[13 + 9], 0x81) << "written padded to 4 entries";

    // 20 * 15 = 300 pixels, each of its own colour, so the table is full before the picture ends.
    const TBitmap many = TrueColor(20, 15, [](int x, int y) {
        return TRGB{static_cast<uint8_t>(x), static_cast<uint8_t>(y), 0};
    });
    EXPECT_EQ(ErrorOf([&] { gif.CopyFrom(&many); }), "Color table overflow");
    // The frame from the earlier three-colour conversion is gone as well.
    EXPECT_EQ(gif.Frames().Count(), 0) << "the frame that failed is discarded";
}

TEST(RasterToGif, AMaskAddsATransparentEntryWhenTheTableHasRoom) {
    std::vector<TRGB> palette(256);
    for (size_t i = 0; i < palette.size(); ++i)
        palette[i] = TRGB{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 7};
    // White marks the pixels to make transparent. The rectangle excludes its right and bottom
    // edges, so these are the first four pixels of row 0.
    TBitmap mask(16, 16, TPixelFormat::pf24bit);
    mask.Canvas().brushColor = kBlack;
    mask.Canvas().FillRect({0, 0, 16, 16});
    mask.Canvas().brushColor = kWhite;
    mask.Canvas().FillRect({0, 0, 4, 1});

    // With 256 values in use no index is free, and ApplyMask leaves the frame as it is. With 200
    // in use, entries 200 to 255 are not referred to and there is room.
    for (const int used : {256, 200}) {
        Bytes indices(256);
        for (size_t i = 0; i < indices.size(); ++i)
            indices[i] = static_cast<uint8_t>(i % static_cast<size_t>(used));
        const TBitmap source = Indexed(TPixelFormat::pf8bit, 16, 16, palette, indices);
        TGIFImage gif;
        gif.CopyFrom(&source);
        TGIFSubImage& frame = gif.Frames()[0];
        frame.ApplyMask(mask);
        if (used == 256) {
            EXPECT_EQ(frame.Extensions().Count(), 0);
            EXPECT_EQ(frame.LocalColors().Count(), 256);
            continue;
        }
        // The 200 colours in use plus the new transparent entry, which lands at index 200.
        EXPECT_EQ(frame.LocalColors().Count(), 201);
        EXPECT_EQ(frame.LocalColors().Entries()[200], kBlack);
        ASSERT_NE(frame.ControlExtension(), nullptr);
        EXPECT_TRUE(frame.IsTransparent());
        EXPECT_EQ(frame.ControlExtension()->TransparentColorIndex(), 200);
        EXPECT_EQ(Bytes(frame.Pixels().begin(), frame.Pixels().begin() + 4), Bytes(4, 200));
        // Pixel 4 is the first one outside the white rectangle and keeps its own value.
        EXPECT_NE(frame.Pixels()[4], 200);
        const Bytes file = Save(gif);
        // Transparency is stored in a graphic control extension, which the GIF87a format does not
        // have.
        EXPECT_EQ(std::string(file.begin(), file.begin() + 6), "GIF89a");
    }
}

// --- the image ---------------------------------------------------------------

TEST(GifImage, CopiesTheProcessWideSettingsWhenCreated) {
    // Sets known values first, so the result does not depend on what the process started with.
    const ScopedSettings initial(ReductionMethod::ReduceNetscape216, DitherKind::DitherNearest, 8);
    const TGIFImage before;
    EXPECT_EQ(before.Reduction, ReductionMethod::ReduceNetscape216);
    EXPECT_EQ(before.Dither, DitherKind::DitherNearest);
    EXPECT_EQ(before.PaletteBits, 8);
    const auto settings = SystemSettings();
    const TGIFImage after;
    EXPECT_EQ(after.Reduction, ReductionMethod::ReduceOctree);
    EXPECT_EQ(after.Dither, DitherKind::DitherBurkes);
    // Changing the settings does not reach an image that exists.
    EXPECT_EQ(before.Reduction, ReductionMethod::ReduceNetscape216);
}

TEST(GifImage, ConversionsInParallelThreadsWriteWhatASerialOneWrites) {
    const auto settings = SystemSettings();
    const TBitmap source = Gradient(64, 48);
    // Loading the file again puts the reader to work in the threads too, but its picture is not
    // compared; the result is the bytes written.
    const auto convert = [&source] {
        TGIFImage gif;
        gif.CopyFrom(&source);
        TMemoryStream file;
        gif.SaveToStream(file);
        // Saving leaves the position at the end of the stream, where there would be nothing to
        // load.
        file.SetPosition(0);
        TGIFImage back;
        back.LoadFromStream(file);
        return file.Data();
    };
    const Bytes serial = convert();
    std::vector<Bytes> results(4);
    std::vector<std::thread> workers;
    // Each thread writes to its own element, and the vector is not resized while they run, so the
    // references stay valid. The results are read after all the joins, and the settings guard
    // outlives the threads.
    for (Bytes& result : results)
        workers.emplace_back([&] { result = convert(); });
    for (std::thread& worker : workers)
        worker.join();
    for (const Bytes& result : results)
        EXPECT_TRUE(result == serial);
}

TEST(GifImage, ACopyTakesReductionAndDitherButNotPaletteBits) {
    TGIFImage source;
    source.Reduction = ReductionMethod::ReduceGray4;
    source.Dither = DitherKind::DitherStucki;
    source.PaletteBits = 3;
    AddFrame(source, 0, 0, 2, 1, {kRed, kBlue}, {1, 0});
    TGIFImage copy;
    // Differs from the source's 3, so a copied value would show. The handler is set for the same
    // reason: the source has none, and the copy must end up without one.
    copy.PaletteBits = 5;
    copy.WarningHandler = [](const void*, int, const std::string&) {};
    copy.CopyFrom(&source);
    EXPECT_FALSE(copy.WarningHandler);
    EXPECT_EQ(copy.Reduction, ReductionMethod::ReduceGray4);
    EXPECT_EQ(copy.Dither, DitherKind::DitherStucki);
    EXPECT_EQ(copy.PaletteBits, 5);
    ASSERT_EQ(copy.Frames().Count(), 1);
    EXPECT_EQ(copy.Frames()[0].Pixels()[0], 1);
    EXPECT_EQ(Save(copy), Save(source));
    const auto clone = source.Clone();
    // Clone returns the base type; the reference cast throws if the clone is not a GIF image.
    EXPECT_EQ(Save(dynamic_cast<const TGIFImage&>(*clone)), Save(source));
}

TEST(GifImage, TheScreenCannotShrinkBelowAFrame) {
    TGIFImage gif;
    // The frame ends at 5 + 10 = 15, so a width of 14 is one too small. The refused call must
    // leave the width unchanged.
    AddFrame(gif, 5, 0, 10, 1, {kRed}, Bytes(10, 0));
    EXPECT_EQ(ErrorOf([&] { gif.SetWidth(14); }), "Image width too small for contained frames");
    EXPECT_EQ(gif.Width(), 15);
    EXPECT_EQ(ErrorOf([&] { gif.SetHeight(0); }), "Image height too small for contained frames");
    gif.SetWidth(20);
    EXPECT_EQ(gif.Width(), 20);
}

TEST(GifImage, RegistersTheGifExtension) {
    TFormatRegistry registry;
    RegisterFormat(registry, GifFormat());
    ASSERT_EQ(registry.Entries().size(), 1u);
    EXPECT_EQ(registry.Entries()[0].extension, "gif");
    EXPECT_EQ(registry.Entries()[0].description, "GIF Image");

    TGIFImage gif;
    AddFrame(gif, 0, 0, 2, 1, {kRed, kBlue}, {1, 0});
    const TempDir dir("gif");
    // The extension is in capitals although "gif" is registered, so loading also checks that case
    // is ignored.
    gif.SaveToFile(dir / "picture.GIF");
    TPicture picture;
    picture.LoadFromFile(dir / "picture.GIF", registry);
    const auto* loaded = dynamic_cast<const TGIFImage*>(picture.Graphic());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->Frames().Count(), 1);
}

// --- files read by an independent decoder --------------------------------------

const char* const kPython = "/usr/bin/python3";

// A missing interpreter and a missing module both give a non-zero status, and either one makes the
// test skip.
bool PillowAvailable() {
    const std::string command = std::string(kPython) + " -c 'import PIL' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Decodes each GIF's first frame with Pillow into raw RGB bytes.
std::vector<Bytes> DecodeWithPillow(const std::vector<std::filesystem::path>& files) {
    // The shell passes the script in single quotes, so the Python code uses double quotes
    // throughout, and the file paths, quoted the same way, must not contain a single quote. Each
    // result is written beside its GIF as a file with .rgb appended.
    std::string command = std::string(kPython) +
                          " -c 'import sys\nfrom PIL import Image\nfor p in sys.argv[1:]:\n"
                          "    open(p + \".rgb\", \"wb\").write(Image.open(p).convert(\"RGB\")"
                          ".tobytes())\n'";
    for (const auto& file : files)
        command += " '" + file.string() + "'";
    // A fatal assertion cannot be used in a function that returns a value, so the work goes on
    // after a failure. An output file that does not exist reads as empty, which keeps one result
    // per input and makes the comparison fail for that image.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<Bytes> decoded;
    for (const auto& file : files) {
        std::ifstream in(file.string() + ".rgb", std::ios::binary);
        decoded.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return decoded;
}

// Lists the pixels from the top row down as red, green, blue without row padding, the layout of
// Pillow's tobytes() for an RGB image.
Bytes ExpectedRgb(const TGIFImage& gif) {
    TBitmap raster;
    gif.CopyTo(raster);
    Bytes rgb;
    for (int y = 0; y < raster.Height(); ++y)
        for (int x = 0; x < raster.Width(); ++x) {
            const TRGB c = PixelAt(raster, x, y);
            rgb.insert(rgb.end(), {c.r, c.g, c.b});
        }
    return rgb;
}

TEST(GifFiles, DecodeToTheSamePixelsWithPillow) {
    if (!PillowAvailable())
        GTEST_SKIP() << "Pillow (python3-pil for " << kPython << ") is not installed";
    const auto settings = SystemSettings();
    // The fixed seed gives the same palette and noise on each run.
    std::mt19937 random(5);
    std::vector<std::unique_ptr<TGIFImage>> images;
    const auto add = [&](const TGraphic& source) {
        images.push_back(std::make_unique<TGIFImage>());
        images.back()->CopyFrom(&source);
    };
    // True colour through the reduction, at an odd size.
    add(Gradient(37, 23));
    // 256 colours of noise: long enough for the code table to fill and clear.
    std::vector<TRGB> palette(256);
    for (TRGB& c : palette)
        c = TRGB{static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                 static_cast<uint8_t>(random())};
    // Noise has few repeats, so nearly each of the 19200 pixels adds a code, while the table ends
    // at 4096.
    Bytes noise(160 * 120);
    for (uint8_t& p : noise)
        p = static_cast<uint8_t>(random());
    add(Indexed(TPixelFormat::pf8bit, 160, 120, palette, noise));
    // 1 bit, a width that is not a multiple of 8.
    Bytes bits(13 * 7);
    // A row of 13 pixels takes two bytes, and the last three bits of the second are unused.
    for (size_t i = 0; i < bits.size(); ++i)
        bits[i] = static_cast<uint8_t>((i * 7 / 3) % 2);
    add(Indexed(TPixelFormat::pf1bit, 13, 7, {kBlue, kWhite}, bits));
    // A global table and an interlaced frame without a table of its own.
    images.push_back(std::make_unique<TGIFImage>());
    images.back()->Header().GlobalColors().ImportPalette(std::vector<TRGB>{kRed, kGreen, kBlue});
    // Nine rows reach all four interlace passes: rows 0 and 8, row 4, rows 2 and 6, then the odd
    // rows.
    TGIFSubImage& interlaced = AddFrame(*images.back(), 0, 0, 11, 9, {}, {});
    interlaced.SetInterlaced(true);
    // The values repeat as 0, 1, 1. As 11 is not a multiple of 3, neighbouring rows differ and a
    // wrong row order can be seen.
    for (size_t i = 0; i < interlaced.Pixels().size(); ++i)
        interlaced.Pixels()[i] = static_cast<uint8_t>(i * i % 3);

    const TempDir dir("gif-pillow");
    std::vector<std::filesystem::path> files;
    for (size_t i = 0; i < images.size(); ++i) {
        files.push_back(dir / ("image" + std::to_string(i) + ".gif"));
        images[i]->SaveToFile(files.back());
    }
    // The files must all be saved by now, since one Python run decodes the whole list; the results
    // keep the order of the images.
    const std::vector<Bytes> decoded = DecodeWithPillow(files);
    for (size_t i = 0; i < images.size(); ++i)
        EXPECT_TRUE(decoded[i] == ExpectedRgb(*images[i])) << files[i];
}

} // namespace
