// Reading Dr. Halo files: run-length rows, the palette file beside the image
// read in 512-byte blocks, and the grey palette when there is none.
#include "formats/cut/CutGraphic.h"

#include "platform/Errors.h"
#include "platform/Stream.h"
#include "support/LoadFailure.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace vantile::GraphicReaders {
namespace {

using Bytes = std::vector<uint8_t>;
using test::TempDir;

// Builds a six-byte header, then the rows as given. Width and height are stored low byte first and
// the last two header bytes stay zero, so 5x1 starts 05 00 01 00 00 00.
Bytes Cut(uint16_t width, uint16_t height, const Bytes& rows) {
    Bytes b(6 + rows.size(), 0);
    b[0] = uint8_t(width);
    b[1] = uint8_t(width >> 8);
    b[2] = uint8_t(height);
    b[3] = uint8_t(height >> 8);
    std::copy(rows.begin(), rows.end(), b.begin() + 6);
    return b;
}

// A palette file of the given size whose entry i is (i, i + 1, i + 2), each
// component a 16-bit value with a high byte that must be ignored.
Bytes Pal(uint16_t highestIndex, size_t size) {
    Bytes b(size, 0);
    // The header stores the highest index, not the count: 15 means 16 entries.
    b[12] = uint8_t(highestIndex);
    b[13] = uint8_t(highestIndex >> 8);
    size_t at = 40;
    for (size_t i = 0; i <= highestIndex && i < 256; ++i) {
        // An entry must lie whole within one 512-byte block. At 508 it would end at 514, past 512,
        // so it moves to 512; one ending exactly on the boundary stays.
        if (at + 6 > 512 * (at / 512 + 1))
            at = 512 * (at / 512 + 1);
        // A file too small for its entries is left incomplete, which the error test below uses.
        if (at + 6 > size)
            break;
        for (size_t c = 0; c < 3; ++c) {
            // The sum wraps at 256, so entry 255 is (255, 0, 1).
            b[at + 2 * c] = uint8_t(i + c);
            b[at + 2 * c + 1] = 0xEE;
        }
        at += 6;
    }
    return b;
}

void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
    TFileStream file(path, FileMode::Create);
    file.WriteBuffer(bytes);
}

// Copies one byte per pixel and leaves out any row padding, so it suits 8-bit images.
std::vector<uint8_t> Row(const TBitmap& image, int y) {
    return std::vector<uint8_t>(image.ScanLine(y), image.ScanLine(y) + image.Width());
}

// The two leading bytes yield no pixels. 0x83 has its high bit set and repeats the next byte three
// times, 0x02 copies the two bytes after it, and the zero ends the row: five pixels in all.
const Bytes kOneRow = {0x00, 0x00, 0x83, 0x41, 0x02, 0x42, 0x43, 0x00};

TEST(CutReader, StreamDataDecodeWithTheGreyPalette) {
    // A stream has no file name to find a palette beside, so the grey palette is expected.
    TMemoryStream stream(Cut(5, 1, kOneRow));
    TCUTGraphic image;
    image.LoadFromStream(stream);
    ASSERT_EQ(image.Width(), 5);
    ASSERT_EQ(image.Height(), 1);
    EXPECT_EQ(image.PixelFormat(), TPixelFormat::pf8bit);
    EXPECT_EQ(Row(image, 0), (Bytes{0x41, 0x41, 0x41, 0x42, 0x43}));
    ASSERT_EQ(image.Palette().size(), 256u);
    EXPECT_EQ(image.Palette()[77], (TRGB{77, 77, 77}));
}

TEST(CutReader, RowsEndAtTheirZeroByteAndAreCutAtTheWidth) {
    // Row 0 asks for 5 pixels in a 3-pixel image; row 1 still starts after its zero.
    const Bytes rows = {0, 0, 0x85, 7, 0, 0, 0, 0x03, 1, 2, 3, 0, 0, 0, 0x81, 9, 0};
    TMemoryStream stream(Cut(3, 3, rows));
    TCUTGraphic image;
    image.LoadFromStream(stream);
    EXPECT_EQ(Row(image, 0), (Bytes{7, 7, 7}));
    EXPECT_EQ(Row(image, 1), (Bytes{1, 2, 3}));
    // Row 2 holds a run of one pixel, so just its first pixel is checked.
    EXPECT_EQ(Row(image, 2)[0], 9);
}

TEST(CutReader, LoadedByNameTakesThePaletteFileBesideIt) {
    TempDir dir{"vantile-cut"};
    WriteFile(dir / "pic.cut", Cut(5, 1, kOneRow));
    // The highest index of 15 must give 16 colours, not a palette padded to 256.
    WriteFile(dir / "pic.pal", Pal(15, 512));
    TCUTGraphic image;
    image.LoadFromFile(dir / "pic.cut");
    EXPECT_EQ(image.PaletteFileName, dir / "pic.pal");
    ASSERT_EQ(image.Palette().size(), 16u);
    EXPECT_EQ(image.Palette()[0], (TRGB{0, 1, 2}));
    EXPECT_EQ(image.Palette()[15], (TRGB{15, 16, 17})); // at offset 130
    EXPECT_EQ(Row(image, 0), (Bytes{0x41, 0x41, 0x41, 0x42, 0x43}));
}

TEST(CutReader, EntriesThatWouldCrossABlockStartTheNextBlock) {
    Bytes pal = Pal(255, 2048);
    // Entry 77 starts at 502; offsets 508-511 hold no entry, entry 78 is at 512.
    ASSERT_EQ(pal[502], 77);
    ASSERT_EQ(pal[512], 78);
    // Puts a stray value in the gap. A reader that ignored the block rule would take entry 78 from
    // here and get 0x55 as its first component.
    pal[508] = 0x55;
    TMemoryStream stream(pal);
    const std::vector<TRGB> palette = ReadHaloPalette(stream);
    ASSERT_EQ(palette.size(), 256u);
    EXPECT_EQ(palette[77], (TRGB{77, 78, 79}));
    EXPECT_EQ(palette[78], (TRGB{78, 79, 80}));
    EXPECT_EQ(palette[255], (TRGB{255, 0, 1}));
}

TEST(CutReader, PaletteFilesThatClaimMoreThan256EntriesGiveTheFirst256) {
    Bytes pal = Pal(255, 2048);
    // Claims a highest index of 65535, while the file holds data for 256 entries.
    pal[12] = 0xFF;
    pal[13] = 0xFF;
    TMemoryStream stream(pal);
    EXPECT_EQ(ReadHaloPalette(stream).size(), 256u);
}

TEST(CutReader, ShortHeadersDataAndPaletteFilesAreReadErrors) {
    TempDir dir{"vantile-cut"};
    // The same image data decodes in the tests above, so these two loads fail because of their
    // palettes.
    WriteFile(dir / "short.cut", Cut(5, 1, kOneRow));
    // All 16 entries fit in 511 bytes, but a palette file shorter than one full block is still
    // refused.
    WriteFile(dir / "short.pal", Pal(15, 511));
    WriteFile(dir / "blocks.cut", Cut(5, 1, kOneRow));
    // Two blocks hold entries 0 to 162; entry 163 would start at offset 1024, where the file ends.
    WriteFile(dir / "blocks.pal", Pal(255, 1024)); // the third block is missing
    struct Case {
        const char* name;
        std::function<void(TCUTGraphic&)> load;
    } cases[] = {
        {"header",
         [](TCUTGraphic& image) {
             // Five bytes, one short of the six-byte header.
             TMemoryStream stream(Bytes{5, 0, 1, 0, 0});
             image.LoadFromStream(stream);
         }},
        {"palette under one block",
         [&](TCUTGraphic& image) { image.LoadFromFile(dir / "short.cut"); }},
        {"palette short of blocks",
         [&](TCUTGraphic& image) { image.LoadFromFile(dir / "blocks.cut"); }},
    };
    for (const Case& c : cases) {
        TCUTGraphic image;
        EXPECT_EQ(test::FailureMessage([&] { c.load(image); }), msg::ReadError) << c.name;
        // A failed load must not leave a partly built image behind, even when the pixel data was
        // good and the palette was at fault.
        EXPECT_TRUE(image.Empty()) << c.name;
    }
}

} // namespace
} // namespace vantile::GraphicReaders
