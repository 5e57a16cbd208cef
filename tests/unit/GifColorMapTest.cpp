// GIF colour tables: sizes, search, edits and the reordering by use that
// rewrites the pixels referring to the table.
#include "GifTestSupport.h"

#include <gtest/gtest.h>

using namespace vantile;
using namespace vantile::GIFImage;
using namespace vantile::test;

namespace {

TRGB Grey(int v) {
    return TRGB{static_cast<uint8_t>(v), static_cast<uint8_t>(v), static_cast<uint8_t>(v)};
}

// Entry i holds Grey(i), so an entry's colour tells where it started. Up to 256 entries are
// distinct; a 257th would wrap to Grey(0).
std::vector<TRGB> Greys(int count) {
    std::vector<TRGB> colors;
    for (int i = 0; i < count; ++i)
        colors.push_back(Grey(i));
    return colors;
}

// An image with one frame of the given pixels (one row) and local table.
struct Fixture {
    TGIFImage image;
    WarningLog warnings;
    // Not owned: the image takes the frame over in AddFrame, so the pointer is good for as long as
    // the image keeps that frame.
    TGIFSubImage* frame = nullptr;

    Fixture(const std::vector<TRGB>& table, const Bytes& pixels) {
        warnings.Attach(image);
        auto made = std::make_unique<TGIFSubImage>(image);
        // Taken before the move, which leaves made null.
        frame = made.get();
        image.AddFrame(std::move(made));
        frame->LocalColors().ImportPalette(table);
        if (!pixels.empty()) {
            // The bounds come first because they give the frame the row that is filled next. With
            // one row, ScanLine(0) holds the whole pixel list.
            frame->SetFrameBounds(0, 0, static_cast<int>(pixels.size()), 1);
            std::copy(pixels.begin(), pixels.end(), frame->ScanLine(0));
        }
    }
    TGIFColorMap& Table() { return frame->LocalColors(); }
};

TEST(GifColorMap, TableBitsAndGrowth) {
    // The expected value is the smallest number of bits that can index the entries: 5 entries need
    // 3 bits, since 4 < 5 <= 8. One entry still takes 1 bit, and an empty table 0.
    const struct {
        int entries, bits;
    } bits[] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {16, 4}, {129, 8}, {256, 8}};
    for (const auto& c : bits) {
        Fixture f(Greys(c.entries), {});
        EXPECT_EQ(f.Table().TableBits(), c.bits) << c.entries;
    }
    // Capacity goes up in powers of two from 16, so 17 gives 32, and a request beyond 256 ends at
    // 256.
    const struct {
        int request, capacity;
    } growth[] = {{1, 16}, {16, 16}, {17, 32}, {100, 128}, {300, 256}};
    for (const auto& c : growth) {
        Fixture f({}, {});
        f.Table().Grow(c.request);
        EXPECT_EQ(f.Table().Capacity(), c.capacity) << c.request;
    }
}

TEST(GifColorMap, AddsSearchesAndDeletes) {
    Fixture f({Grey(5), Grey(9), Grey(5)}, {});
    TGIFColorMap& table = f.Table();
    // Unsorted: the highest matching index; sorted: the lowest.
    EXPECT_EQ(table.AddUniqueColor(Grey(5)), 2);
    table.SetSorted(true);
    EXPECT_EQ(table.IndexOfColor(Grey(5)), 0);
    EXPECT_EQ(table.IndexOfColor(Grey(7)), -1);
    // Grey(7) is absent, so it is appended after 5, 9, 5 and gets index 3.
    EXPECT_EQ(table.AddUniqueColor(Grey(7)), 3);
    EXPECT_FALSE(table.Sorted()) << "adding clears the sort flag";
    // Later entries move down one place: 5, 9, 5, 7 becomes 9, 5, 7. Index 3 is then the first one
    // past the end.
    table.DeleteColor(0);
    EXPECT_EQ(table.Entries()[0], Grey(9));
    EXPECT_EQ(table.Count(), 3);
    EXPECT_EQ(ErrorOf([&] { table.DeleteColor(3); }), "Invalid color index");

    Fixture full(Greys(256), {});
    // Grey(1) is already in the table, but AddColor does not search for it, so the full table
    // refuses it.
    EXPECT_EQ(ErrorOf([&] { full.Table().AddColor(Grey(1)); }), "Color table overflow");
}

TEST(GifColorMap, ColorAtOutsideTheTable) {
    Fixture f({Grey(10), Grey(11), Grey(12), Grey(13)}, {});
    // An index past the end falls back to entry 0 and leaves one warning. An empty table has no
    // entry to fall back to, hence the error further down.
    EXPECT_EQ(f.Table().ColorAt(300), Grey(10));
    EXPECT_EQ(f.warnings.messages, std::vector<std::string>{"Invalid color index"});
    Fixture empty({}, {});
    EXPECT_EQ(ErrorOf([&] { empty.Table().ColorAt(0); }), "Color table is empty");
}

TEST(GifColorMap, SortByUseKeepsATableAlreadyInOrder) {
    // Uses 3, 1, 0: already decreasing, so even the unused entry stays.
    Fixture f(Greys(3), {0, 0, 1, 0});
    // True means the table is in order of use afterwards, even when nothing had to move; the
    // pixels then keep their values too.
    EXPECT_TRUE(f.Table().SortByUse());
    EXPECT_TRUE(f.Table().Sorted());
    EXPECT_EQ(f.Table().Count(), 3);
    EXPECT_EQ(f.frame->Pixels()[2], 1);
    Fixture single(Greys(1), {0});
    EXPECT_FALSE(single.Table().SortByUse());
}

TEST(GifColorMap, SortByUseReordersRewritesAndDropsUnused) {
    // Entries used 1, 9, 0 and 5 times.
    Bytes pixels{0};
    // Pixel 0 refers to entry 0, pixels 1 to 9 to entry 1, and pixels 10 to 14 to entry 3.
    pixels.insert(pixels.end(), 9, 1);
    pixels.insert(pixels.end(), 5, 3);
    Fixture f({Grey(10), Grey(11), Grey(12), Grey(13)}, pixels);
    auto control = std::make_unique<TGIFGraphicControlExtension>(*f.frame);
    control->SetTransparent(true);
    control->SetTransparentColorIndex(3);
    f.frame->Extensions().Add(std::move(control));

    EXPECT_TRUE(f.Table().SortByUse());
    // Sorted by falling use the old entries are 1, 3, 0 (9, 5 and 1 pixels), and entry 2 is gone.
    // Old index 0 therefore becomes 2, 1 becomes 0 and 3 becomes 1 in the pixels.
    EXPECT_EQ(std::vector<TRGB>(f.Table().Entries().begin(), f.Table().Entries().end()),
              (std::vector<TRGB>{Grey(11), Grey(13), Grey(10)}));
    EXPECT_EQ(f.frame->Pixels()[0], 2);
    EXPECT_EQ(f.frame->Pixels()[1], 0);
    EXPECT_EQ(f.frame->Pixels()[14], 1);
    // The transparent index has to follow its entry from 3 to 1, or another colour would turn
    // transparent.
    EXPECT_EQ(f.frame->ControlExtension()->TransparentColorIndex(), 1);
}

TEST(GifColorMap, GlobalTableSortsThePixelsOfFramesWithoutTheirOwn) {
    TGIFImage image;
    TGIFColorMap& global = image.Header().GlobalColors();
    global.ImportPalette(Greys(3));
    EXPECT_FALSE(global.SortByUse()) << "no frames";
    auto frame = std::make_unique<TGIFSubImage>(image);
    frame->SetFrameBounds(0, 0, 3, 1);
    const Bytes pixels{2, 2, 1};
    std::copy(pixels.begin(), pixels.end(), frame->ScanLine(0));
    TGIFSubImage& added = *frame;
    image.AddFrame(std::move(frame));
    EXPECT_TRUE(global.SortByUse());
    // Entry 2 is used twice, entry 1 once and entry 0 not at all, so the order is 2, 1 and the
    // pixels 2, 2, 1 turn into 0, 0, 1.
    EXPECT_EQ(global.Count(), 2);
    EXPECT_EQ(Bytes(added.Pixels().begin(), added.Pixels().end()), (Bytes{0, 0, 1}));
}

} // namespace
