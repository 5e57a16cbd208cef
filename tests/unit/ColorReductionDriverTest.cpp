// The reduction driver, its row reader and writer and its settings: worked
// examples, invariants over every method and kind, and pinned results.
#include "ColorReductionFixtures.h"

#include "platform/Errors.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vantile;
using namespace vantile::GIFImage;
using vantile::test::Grey;
using vantile::test::Indices;
using vantile::test::MakeImage;

namespace {

// Checks the reduction of whole images to 8-bit indices with a palette, and the writer that hands
// finished rows to a target bitmap. A test builds a small bitmap, calls BuildIndexedImage directly
// or through Reduce, and compares palette, indices and pixel format with worked or pinned values;
// MessageOf turns an expected exception into its text. Indexed methods convert their source in
// place, so images that are used again go through Reduce, which works on a copy. The list here
// feeds the sweep over methods and leaves out ReduceNone, which returns 24-bit pixels and so has
// no indices to bound.
constexpr ReductionMethod kMethods[] = {
    ReductionMethod::ReduceSystem20,    ReductionMethod::ReduceHalftone,
    ReductionMethod::ReduceGray4,       ReductionMethod::ReduceMonochrome,
    ReductionMethod::ReduceGray256,     ReductionMethod::ReduceNetscape216,
    ReductionMethod::ReduceOctree,      ReductionMethod::ReduceOctreeSystem,
    ReductionMethod::ReduceGivenPalette};

const std::vector<TRGB> kGiven = {Grey(0), Grey(255), {200, 30, 30}, {30, 200, 30}, {30, 30, 200}};

// How many palette entries the method's lookup can choose from.
int ColorCount(ReductionMethod method, int paletteBits) {
    // The result is an exclusive bound: with 5 palette bits the octree may use 1 << 5 = 32
    // entries, so 31 is its highest index. Methods that reach the default may use the whole
    // 256-entry table.
    switch (method) {
    case ReductionMethod::ReduceSystem20:
        return 20;
    case ReductionMethod::ReduceGray4:
        return 4;
    case ReductionMethod::ReduceMonochrome:
        return 2;
    case ReductionMethod::ReduceNetscape216:
        return 216;
    case ReductionMethod::ReduceOctree:
        return 1 << paletteBits;
    case ReductionMethod::ReduceGivenPalette:
        return static_cast<int>(kGiven.size());
    default:
        return 256;
    }
}

// The source is taken by value because BuildIndexedImage may change the format of the bitmap it is
// given; the copy also lets const and temporary images be passed.
TBitmap Reduce(TBitmap source, ReductionMethod method, DitherKind kind, int bits = 8) {
    return BuildIndexedImage(source, method, kind, bits, kGiven);
}

// Only E is caught. Another exception type passes through and fails the test by itself, while an
// action that returns normally yields a text that matches none of the expected messages.
template <class E> std::string MessageOf(auto&& action) {
    try {
        action();
    } catch (const E& e) {
        return e.Message();
    }
    return "no error";
}

} // namespace

// Worked by hand. The octree keeps black apart and merges white with the
// greys (six 255s and four 128s average to 204); Burkes then turns the third
// grey of the first row black once enough negative error has gathered.
TEST(BuildIndexedImage, OctreeAndBurkesWorkedExample) {
    // With Burkes weights of 8/32 and 4/32 to the right and a midpoint of 102 between 0 and 204:
    // the white leaves +51, the first grey becomes about 141 and leaves -63, the second about 119
    // and leaves -85, so the third arrives near 99 and falls to black.
    const TRGB k = Grey(0), w = Grey(255), m = Grey(128);
    TBitmap source = MakeImage(6, 2, {k, w, m, m, m, w, w, w, w, w, m, k});
    const TBitmap result =
        BuildIndexedImage(source, ReductionMethod::ReduceOctree, DitherKind::DitherBurkes, 1);
    ASSERT_EQ(result.PixelFormat(), TPixelFormat::pf8bit);
    ASSERT_EQ(result.Palette().size(), 256u);
    EXPECT_EQ(result.Palette()[0], Grey(0));
    EXPECT_EQ(result.Palette()[1], Grey(204));
    EXPECT_TRUE(std::all_of(result.Palette().begin() + 2, result.Palette().end(),
                            [](TRGB c) { return c == TRGB{}; }));
    EXPECT_EQ(Indices(result), (std::vector<uint8_t>{0, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 0}));
}

TEST(BuildIndexedImage, InitialSettingsGiveTheCubeWithoutDithering) {
    // These settings are shared, not local to the test, so the check holds only while no test run
    // earlier in the same process has stored other values.
    EXPECT_EQ(ReductionMethodSetting.load(), ReductionMethod::ReduceNetscape216);
    EXPECT_EQ(DitherKindSetting.load(), DitherKind::DitherNearest);
    EXPECT_EQ(PaletteBitsSetting.load(), 8);

    // The index is 36 * red + 6 * green + blue, with levels 0 to 5. Here 47 is still level 0 and
    // 48 already level 1, so the first pixel gives 0 + 6 + 5 = 11; 100 is level 2, giving 72 + 12
    // + 2 = 86; pure red gives 5 * 36 = 180.
    TBitmap source = MakeImage(2, 2, {{47, 48, 255}, Grey(100), Grey(100), {255, 0, 0}});
    const TBitmap result = BuildIndexedImage(source, ReductionMethodSetting.load(),
                                             DitherKindSetting.load(), PaletteBitsSetting.load());
    // Without diffusion equal pixels stay equal whatever the direction.
    EXPECT_EQ(Indices(result), (std::vector<uint8_t>{11, 86, 86, 180}));
    const auto& palette = result.Palette();
    ASSERT_EQ(palette.size(), 256u);
    EXPECT_EQ(palette[215], Grey(255));
    EXPECT_EQ(palette[51], (TRGB{51, 102, 153}));
    EXPECT_TRUE(
        std::all_of(palette.begin() + 216, palette.end(), [](TRGB c) { return c == TRGB{}; }));
}

TEST(BuildIndexedImage, ReduceNoneCopiesTo24BitAndLeavesTheSourceAlone) {
    TBitmap source = test::PhotoLike(5, 4, 1);
    source.SetPixelFormat(TPixelFormat::pf16bit);
    const TBitmap result = BuildIndexedImage(source, ReductionMethod::ReduceNone,
                                             DitherKind::DitherBurkes, 99); // bits unused
    EXPECT_EQ(result.PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_EQ(source.PixelFormat(), TPixelFormat::pf16bit);
    TBitmap expected = source;
    expected.SetPixelFormat(TPixelFormat::pf24bit);
    EXPECT_TRUE(std::equal(result.Bits().begin(), result.Bits().end(), expected.Bits().begin(),
                           expected.Bits().end()));
}

// Unlike ReduceNone, an indexed method leaves the caller's own bitmap converted, so a caller that
// needs the old format has to keep a copy.
TEST(BuildIndexedImage, SourceIsLeftIn24Bit) {
    TBitmap source = test::PhotoLike(5, 4, 1);
    source.SetPixelFormat(TPixelFormat::pf16bit);
    BuildIndexedImage(source, ReductionMethod::ReduceOctree, DitherKind::DitherBurkes, 8);
    EXPECT_EQ(source.PixelFormat(), TPixelFormat::pf24bit);
}

TEST(BuildIndexedImage, OneRowIsWalkedLeftToRight) {
    // Both pixels share a 5-5-5 cell, so the first one looked up decides for both:
    // (7,7,7) is nearer entry 0, black nearer entry 1.
    const std::vector<TRGB> palette = {Grey(12), {0, 0, 12}};
    // Squared distances from (7,7,7) are 75 to entry 0 and 123 to entry 1; from black they are 432
    // and 144. A walk from the right would look black up first and give 1, 1.
    TBitmap source = MakeImage(2, 1, {Grey(7), Grey(0)});
    const TBitmap result = BuildIndexedImage(source, ReductionMethod::ReduceGivenPalette,
                                             DitherKind::DitherNearest, 8, palette);
    EXPECT_EQ(Indices(result), (std::vector<uint8_t>{0, 0}));
}

TEST(BuildIndexedImage, UnknownChoicesGiveAnEmptyImage) {
    struct Case {
        ReductionMethod method;
        DitherKind kind;
        std::vector<TRGB> palette;
    };
    // One unknown choice is enough, as is a given palette without entries. The conversion to
    // 24-bit still takes place, so a refused choice changes the source as well.
    const Case cases[] = {
        {static_cast<ReductionMethod>(10), DitherKind::DitherBurkes, {}},
        {ReductionMethod::ReduceOctree, static_cast<DitherKind>(7), {}},
        {ReductionMethod::ReduceGivenPalette, DitherKind::DitherBurkes, {}},
    };
    for (const Case& c : cases) {
        TBitmap source = test::PhotoLike(4, 3, 2);
        source.SetPixelFormat(TPixelFormat::pf32bit);
        const TBitmap result = BuildIndexedImage(source, c.method, c.kind, 8, c.palette);
        EXPECT_TRUE(result.Empty());
        EXPECT_EQ(source.PixelFormat(), TPixelFormat::pf24bit);
    }
}

TEST(BuildIndexedImage, EmptySourceFailsOnceTheWriterIsMade) {
    TBitmap empty;
    EXPECT_EQ(MessageOf<GIFException>([&] {
                  BuildIndexedImage(empty, ReductionMethod::ReduceOctree, DitherKind::DitherBurkes,
                                    8);
              }),
              "Invalid image dimensions");
}

TEST(BuildIndexedImage, PaletteBitsAbove8AreARangeError) {
    EXPECT_THROW(Reduce(test::PhotoLike(4, 3, 2), ReductionMethod::ReduceOctree,
                        DitherKind::DitherBurkes, 9),
                 ERangeError);
}

// Every method with every kind: indices stay within the method's colours, the
// result does not change from run to run, and a white image stays white.
TEST(BuildIndexedImage, InvariantsOverEveryMethodAndKind) {
    const TBitmap photo = test::PhotoLike(37, 23, 3);
    for (ReductionMethod method : kMethods) {
        for (int k = 0; k <= 6; ++k) {
            const auto kind = static_cast<DitherKind>(k);
            SCOPED_TRACE(testing::Message() << "method " << int(method) << " kind " << k);
            const TBitmap first = Reduce(photo, method, kind, 5);
            ASSERT_EQ(first.PixelFormat(), TPixelFormat::pf8bit);
            ASSERT_EQ(first.Palette().size(), 256u);
            const auto indices = Indices(first);
            const int limit = ColorCount(method, 5);
            EXPECT_TRUE(
                std::all_of(indices.begin(), indices.end(), [&](uint8_t i) { return i < limit; }));
            EXPECT_EQ(Indices(Reduce(photo, method, kind, 5)), indices);

            const TBitmap white = Reduce(test::Uniform(7, 5, Grey(255)), method, kind, 5);
            const auto whiteIndices = Indices(white);
            // The index of white differs between palettes, so it is read from the first pixel and
            // its colour checked through the palette. Exact white leaves no error to spread, hence
            // one index for the whole image.
            const uint8_t firstIndex = whiteIndices[0];
            EXPECT_EQ(white.Palette()[firstIndex], Grey(255));
            EXPECT_TRUE(std::all_of(whiteIndices.begin(), whiteIndices.end(),
                                    [&](uint8_t i) { return i == firstIndex; }));
        }
    }
}

TEST(BuildIndexedImage, OctreeKeepsAConstantImageConstantUnderEveryKind) {
    for (int k = 0; k <= 6; ++k) {
        // The single leaf averages to the exact colour, so no kernel has an error to pass on. At 8
        // bits the rest of the palette repeats entry 0, and among equal entries the lookup has to
        // settle on the first.
        const TBitmap result = Reduce(test::Uniform(9, 4, {13, 77, 201}),
                                      ReductionMethod::ReduceOctree, static_cast<DitherKind>(k));
        const auto indices = Indices(result);
        EXPECT_TRUE(std::all_of(indices.begin(), indices.end(), [](uint8_t i) { return i == 0; }));
        EXPECT_EQ(result.Palette()[0], (TRGB{13, 77, 201}));
    }
}

// Nine million white pixels in one leaf: past what 32-bit sums can hold.
TEST(BuildIndexedImage, LargeWhiteScanReducesWithoutOverflow) {
    // 9,000,000 * 255 = 2,295,000,000 is above the signed 32-bit maximum of 2,147,483,647; a
    // wrapped sum would spoil the average, and entry 0 would not be white.
    TBitmap white = test::Uniform(3000, 3000, Grey(255));
    const TBitmap result =
        BuildIndexedImage(white, ReductionMethod::ReduceOctree, DitherKind::DitherBurkes, 8);
    EXPECT_EQ(result.Palette()[0], Grey(255));
    EXPECT_EQ(result.Palette()[255], Grey(255));
    for (int y : {0, 1499, 2999}) {
        const uint8_t* row = result.ScanLine(y);
        EXPECT_TRUE(std::all_of(row, row + 3000, [](uint8_t i) { return i == 0; })) << y;
    }
}

// Pinned results on a photo-like image, so that faster code cannot drift.
TEST(BuildIndexedImage, PinnedResults) {
    // The fingerprint covers the palette and then the indices, so a different padding entry, tree
    // order or pixel alters it. The numbers also depend on PhotoLike, its size and its seed;
    // changing one of these calls for new values throughout.
    struct Case {
        ReductionMethod method;
        DitherKind kind;
        uint64_t fingerprint;
    };
    const Case cases[] = {
        {ReductionMethod::ReduceOctree, DitherKind::DitherNearest, 1567474233346379261ull},
        {ReductionMethod::ReduceOctree, DitherKind::DitherFloydSteinberg, 17408836450304258306ull},
        {ReductionMethod::ReduceOctree, DitherKind::DitherStucki, 12947204722286545872ull},
        {ReductionMethod::ReduceOctree, DitherKind::DitherSierra, 4824789500422573800ull},
        {ReductionMethod::ReduceOctree, DitherKind::DitherJarvisJudiceNinke,
         10546165678336658737ull},
        {ReductionMethod::ReduceOctree, DitherKind::DitherStevensonArce, 17678166801271409868ull},
        {ReductionMethod::ReduceOctree, DitherKind::DitherBurkes, 701788653689881857ull},
        {ReductionMethod::ReduceOctreeSystem, DitherKind::DitherBurkes, 9437370909920490148ull},
        {ReductionMethod::ReduceNetscape216, DitherKind::DitherFloydSteinberg,
         7512299259769840435ull},
        {ReductionMethod::ReduceGray256, DitherKind::DitherStucki, 12532693104840531682ull},
        {ReductionMethod::ReduceMonochrome, DitherKind::DitherStevensonArce,
         3723778173889532989ull},
        {ReductionMethod::ReduceGray4, DitherKind::DitherJarvisJudiceNinke, 8726741103384837129ull},
        {ReductionMethod::ReduceSystem20, DitherKind::DitherSierra, 11887952588436088921ull},
        {ReductionMethod::ReduceHalftone, DitherKind::DitherBurkes, 12821296056138370145ull},
    };
    const TBitmap photo = test::PhotoLike(401, 257, 42);
    for (const Case& c : cases)
        EXPECT_EQ(test::Fingerprint(Reduce(photo, c.method, c.kind)), c.fingerprint)
            << "method " << int(c.method) << " kind " << int(c.kind);
}

TEST(DIBWriter, RefusesOtherFormatsAndEmptySizes) {
    TBitmap target;
    const std::vector<TRGB> palette = {Grey(1)};
    // The sizes are passed as height, then width: 2, 0 is a zero width and 0, 2 a zero height. The
    // refusal comes from the constructor, before a row is asked for.
    EXPECT_EQ(
        MessageOf<GIFException>([&] { TDIBWriter(target, palette, 2, 2, TPixelFormat::pf4bit); }),
        "Unsupported PixelFormat");
    EXPECT_EQ(
        MessageOf<GIFException>([&] { TDIBWriter(target, palette, 2, 0, TPixelFormat::pf8bit); }),
        "Invalid image dimensions");
    EXPECT_EQ(
        MessageOf<GIFException>([&] { TDIBWriter(target, palette, 0, 2, TPixelFormat::pf24bit); }),
        "Invalid image dimensions");
}

TEST(DIBWriter, HandsRowsAndColorTableToTheTarget) {
    TBitmap target = test::Uniform(1, 1, Grey(9));
    {
        // Height 2 and width 3, so the valid rows are 0 and 1. The rows stay with the writer until
        // its destructor, at the end of this block, hands them over; the target can be checked
        // only after that.
        TDIBWriter writer(target, std::vector<TRGB>{Grey(10), Grey(20)}, 2, 3,
                          TPixelFormat::pf8bit);
        writer.RowPointer(0)[2] = 1;
        writer.RowPointer(1)[0] = 1;
        EXPECT_EQ(target.Width(), 1); // nothing changes before the hand-over
        EXPECT_EQ(MessageOf<EInvalidGraphicOperation>([&] { writer.RowPointer(2); }),
                  "Indice ligne hors limites");
        EXPECT_EQ(MessageOf<EInvalidGraphicOperation>([&] { writer.RowPointer(-1); }),
                  "Indice ligne hors limites");
    }
    ASSERT_EQ(target.PixelFormat(), TPixelFormat::pf8bit);
    EXPECT_EQ(target.Width(), 3);
    EXPECT_EQ(target.Height(), 2);
    EXPECT_EQ(target.ScanLine(0)[2], 1);
    EXPECT_EQ(target.ScanLine(1)[0], 1);
    ASSERT_EQ(target.Palette().size(), 256u);
    EXPECT_EQ(target.Palette()[1], Grey(20));
    EXPECT_EQ(target.Palette()[2], TRGB{});
}

TEST(DIBWriter, TargetIsUntouchedWithoutRowsAndRowsEndWithTheHandOver) {
    TBitmap target = test::Uniform(1, 1, Grey(9));
    { TDIBWriter unused(target, {}, 2, 2, TPixelFormat::pf24bit); }
    // A writer that was never asked for a row has nothing to hand over. The image comes into being
    // with the first RowPointer call, which is why one precedes HandOver below.
    EXPECT_EQ(target.Width(), 1);

    TDIBWriter writer(target, {}, 2, 2, TPixelFormat::pf24bit);
    writer.RowPointer(0);
    writer.HandOver();
    EXPECT_EQ(target.PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_EQ(target.Width(), 2);
    EXPECT_EQ(MessageOf<GIFException>([&] { writer.RowPointer(0); }), "Image has no DIB");
}

TEST(DIBWriter, AllocationFailureHasItsOwnMessage) {
    const int64_t limit = TBitmap::MaxPixels();
    TBitmap::SetMaxPixels(10);
    TBitmap target;
    // Sixteen pixels exceed the limit of ten, yet construction passes, because memory is first
    // asked for by RowPointer.
    TDIBWriter writer(target, {}, 4, 4, TPixelFormat::pf8bit);
    // The message is kept in a variable so that the shared limit is put back before the check and
    // does not reach later tests.
    const std::string message = MessageOf<EOutOfMemory>([&] { writer.RowPointer(0); });
    TBitmap::SetMaxPixels(limit);
    EXPECT_EQ(message, "Failed to allocate memory for GIF DIB");
}
