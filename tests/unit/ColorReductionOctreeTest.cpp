// The octree quantiser: tree order, merging, averages and the palette layout.
#include "ColorReductionFixtures.h"

#include "platform/Errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

using namespace vantile;
using namespace vantile::GIFImage;
using vantile::test::Grey;
using vantile::test::MakeImage;

namespace {

// Tests how TColorQuantizer gathers colours into a limited number of leaves and how those leaves
// are laid out in a palette. Some tests feed the quantiser by hand, inserting a colour and then
// merging until LeafCount is within the limit; others let ProcessImage or the palette functions
// take a whole image. Leaves reads the result in tree order, and TreeKey works out that order
// independently for comparison. The image is taken by value here because making a palette leaves
// its bitmap converted to 24-bit.
std::vector<TRGB> Palette(TBitmap image, int maxColors, bool withSystemColors = false) {
    return MakeOctreePaletteFromImage(image, maxColors, 8, withSystemColors);
}

std::vector<TRGB> Leaves(const TColorQuantizer& quantizer) {
    std::array<TRGB, 256> table{};
    const int count = quantizer.ReadColorTable(table);
    return {table.begin(), table.begin() + count};
}

// The order of the tree: the bits of red, green and blue interleaved from the
// most significant bit down.
uint32_t TreeKey(TRGB c) {
    // Each level of the tree adds three bits, 24 in all, so distinct colours have distinct keys.
    // Pure blue is 001 repeated and pure red 100 repeated, so blue comes first.
    uint32_t key = 0;
    for (int bit = 7; bit >= 0; --bit)
        key = (key << 3) | (((c.r >> bit) & 1u) << 2) | (((c.g >> bit) & 1u) << 1) |
              ((c.b >> bit) & 1u);
    return key;
}

} // namespace

TEST(Octree, TwoColorsComeOutInTreeOrderAndTheRestRepeatEntryZero) {
    const auto palette = Palette(MakeImage(2, 1, {{255, 0, 0}, {0, 0, 255}}), 256);
    ASSERT_EQ(palette.size(), 256u);
    EXPECT_EQ(palette[0], (TRGB{0, 0, 255}));
    EXPECT_EQ(palette[1], (TRGB{255, 0, 0}));
    for (size_t i = 2; i < palette.size(); ++i)
        ASSERT_EQ(palette[i], palette[0]) << i;
}

TEST(Octree, UpToNColorsAreKeptExactlyInTreeOrder) {
    std::mt19937 random(7);
    std::vector<TRGB> distinct;
    std::set<uint32_t> seen;
    while (distinct.size() < 200) {
        const TRGB c{static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                     static_cast<uint8_t>(random())};
        if (seen.insert(TreeKey(c)).second)
            distinct.push_back(c);
    }
    // Every colour twice, the repeats in another order.
    std::vector<TRGB> pixels = distinct;
    std::vector<TRGB> again = distinct;
    std::shuffle(again.begin(), again.end(), random);
    pixels.insert(pixels.end(), again.begin(), again.end());

    // The 400 pixels fill the image and the limit equals the number of colours, so nothing may
    // merge. The expected order comes from sorting and does not depend on how std::shuffle
    // arranges the repeats.
    const auto palette = Palette(MakeImage(20, 20, pixels), 200);
    std::vector<TRGB> expected = distinct;
    std::sort(expected.begin(), expected.end(),
              [](TRGB a, TRGB b) { return TreeKey(a) < TreeKey(b); });
    EXPECT_EQ(palette, expected);
}

TEST(Octree, MergedLeafAveragesWithTruncation) {
    TColorQuantizer quantizer(1, 8);
    // 10 and 11 differ only in the lowest bit and merge into their parent, and the second 11 joins
    // that leaf. The average 32 / 3 = 10.67 is cut to 10.
    for (uint8_t red : {10, 11, 11}) {
        quantizer.InsertColor(red, 0, 0);
        while (quantizer.LeafCount() > 1)
            quantizer.MergeDeepestNode();
    }
    EXPECT_EQ(Leaves(quantizer), (std::vector<TRGB>{{10, 0, 0}}));
}

TEST(Octree, MostRecentInnerNodeOfTheDeepestLevelMergesFirst) {
    // (0,0,0) and (0,0,1) share one level-7 node; (2,0,0) and (3,0,0) share a
    // later one, which is merged when the fourth leaf appears.
    TColorQuantizer quantizer(3, 8);
    for (TRGB c : {TRGB{0, 0, 0}, TRGB{0, 0, 1}, TRGB{2, 0, 0}, TRGB{3, 0, 0}}) {
        quantizer.InsertColor(c.r, c.g, c.b);
        while (quantizer.LeafCount() > 3)
            quantizer.MergeDeepestNode();
    }
    // The merged pair gives 5 / 2 = 2. Had the older pair merged instead, (2,0,0) and (3,0,0)
    // would both remain and (0,0,1) would be gone.
    EXPECT_EQ(Leaves(quantizer), (std::vector<TRGB>{{0, 0, 0}, {0, 0, 1}, {2, 0, 0}}));
}

TEST(Octree, MergingClimbsOneLevelAtATimeUntilTheLimitHolds) {
    // Three colours in three octants with room for two: every single-child
    // node merges level by level, then the whole tree collapses at the root.
    const auto palette = Palette(MakeImage(3, 1, {{200, 0, 0}, {0, 0, 0}, {0, 200, 0}}), 2);
    // One leaf remains although two were allowed, because merging a node with a single child does
    // not lower the count. 200 / 3 gives 66, and the second entry repeats the first.
    EXPECT_EQ(palette, (std::vector<TRGB>{{66, 66, 0}, {66, 66, 0}}));
}

TEST(Octree, FewerColorBitsShareLeavesSooner) {
    TColorQuantizer quantizer(256, 2);
    quantizer.InsertColor(0, 0, 0);
    quantizer.InsertColor(63, 63, 63);
    quantizer.InsertColor(64, 0, 0);
    // With two bits per component, 0 and 63 both start with 00 and share a leaf averaging 63 / 2 =
    // 31, while 64 starts with 01.
    EXPECT_EQ(Leaves(quantizer), (std::vector<TRGB>{{31, 31, 31}, {64, 0, 0}}));
}

TEST(Octree, UniformImageGivesOneLeaf) {
    TBitmap image = test::Uniform(17, 9, TRGB{12, 200, 99});
    TDIBReader rows(image, TPixelFormat::pf24bit);
    TColorQuantizer quantizer(256, 8);
    quantizer.ProcessImage(rows, image.Width(), image.Height());
    EXPECT_EQ(quantizer.LeafCount(), 1);
    EXPECT_EQ(Leaves(quantizer), (std::vector<TRGB>{{12, 200, 99}}));
}

TEST(Octree, SystemColorsFrameTheOptimisedOnes) {
    TBitmap image = MakeImage(3, 1, {{255, 0, 255}, {0, 255, 0}, {255, 0, 255}});
    image.SetPixelFormat(TPixelFormat::pf16bit);
    const auto palette = MakeOctreePaletteFromImage(image, 16, 8, true);
    EXPECT_EQ(image.PixelFormat(), TPixelFormat::pf24bit); // the conversion stays

    ASSERT_EQ(palette.size(), 256u);
    const auto system = SystemPalette20();
    for (size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(palette[i], system[i]);
        EXPECT_EQ(palette[246 + i], system[10 + i]);
    }
    // The two colours in tree order, then copies of entry 0.
    EXPECT_EQ(palette[10], (TRGB{0, 255, 0}));
    EXPECT_EQ(palette[11], (TRGB{255, 0, 255}));
    // The filler is the first system colour, not the first colour of the image at entry 10.
    for (size_t i = 12; i < 246; ++i)
        ASSERT_EQ(palette[i], palette[0]) << i;
}

TEST(Octree, SystemColorsLeave236LeavesForTheImage) {
    std::vector<TRGB> pixels;
    // The components repeat after 256 steps, so the 400 pixels hold 256 distinct colours, 20 more
    // than the 236 leaves, and merging has to take place.
    for (int i = 0; i < 400; ++i)
        pixels.push_back(TRGB{static_cast<uint8_t>(i * 7), static_cast<uint8_t>(i * 13),
                              static_cast<uint8_t>(i)});
    TBitmap image = MakeImage(20, 20, pixels);
    TDIBReader rows(image, TPixelFormat::pf24bit);
    TColorQuantizer quantizer(236, 8);
    quantizer.ProcessImage(rows, 20, 20);
    const auto leaves = Leaves(quantizer);
    ASSERT_LE(leaves.size(), 236u);

    const auto palette = MakeOctreePalette(rows, 256, 8, true);
    EXPECT_TRUE(std::equal(leaves.begin(), leaves.end(), palette.begin() + 10));
}

// The whole-image pass takes shortcuts through the tree; pixel by pixel with
// the plain insert-then-merge protocol must give the same leaves.
TEST(Octree, WholeImageMatchesPixelByPixel) {
    std::mt19937 random(11);
    std::vector<TRGB> noise(64 * 48);
    for (TRGB& c : noise)
        c = TRGB{static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                 static_cast<uint8_t>(random())};
    const TBitmap images[] = {MakeImage(64, 48, noise), test::PhotoLike(97, 61, 3)};
    for (const TBitmap& source : images) {
        for (auto [colors, bits] : {std::pair{256, 8}, {16, 8}, {2, 8}, {64, 3}}) {
            TBitmap image = source;
            TDIBReader rows(image, TPixelFormat::pf24bit);
            TColorQuantizer whole(colors, bits);
            whole.ProcessImage(rows, image.Width(), image.Height());

            TColorQuantizer single(colors, bits);
            for (int y = 0; y < image.Height(); ++y) {
                const uint8_t* p = image.ScanLine(y);
                for (int x = 0; x < image.Width(); ++x, p += 3) {
                    // Pixels are stored blue, green, red. Merging after each pixel and not once at
                    // the end matters: a merged leaf takes in later colours that would otherwise
                    // have had leaves of their own.
                    single.InsertColor(p[2], p[1], p[0]);
                    while (single.LeafCount() > colors)
                        single.MergeDeepestNode();
                }
            }
            EXPECT_EQ(Leaves(whole), Leaves(single)) << colors << " colours, " << bits << " bits";
        }
    }
}

TEST(Octree, RefusesSizesTheTablesCannotHold) {
    // Each pair is one step outside a limit: colours below 1 or above 256, bits below 1 or above
    // 8.
    for (auto [colors, bits] : {std::pair{0, 8}, {257, 8}, {256, 0}, {256, 9}})
        EXPECT_THROW(TColorQuantizer(colors, bits), ERangeError) << colors << " " << bits;
}
