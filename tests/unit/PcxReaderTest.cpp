// Reading PCX files: the four pixel layouts, where each kind of image gets its
// palette, unpacked and packed rows, and headers the reader refuses.
#include "formats/pcx/PcxGraphic.h"

#include "platform/Errors.h"
#include "platform/Palettes.h"
#include "platform/Stream.h"
#include "support/LoadFailure.h"
#include "support/ReaderTests.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace vantile::GraphicReaders {
namespace {

using vantile::test::Load;
using vantile::test::Row;

using Bytes = std::vector<uint8_t>;

// Builds small PCX files in memory, loads them, and compares the size, pixel format, row bytes and
// palette, or the failure message, with values worked out by hand. A test overrides the header
// fields it is about and calls With to put the header in front of its data; an 8-bit file also
// gets a 769-byte tail through PaletteBlock and Concat. The defaults describe an unencoded 8-bit
// image of one pixel, which loads as it stands once such a tail is there. Designated initialisers
// must follow the declaration order, so moving a field here breaks the calls below.
struct Header {
    uint8_t manufacturer = 10;
    uint8_t version = 5;
    uint8_t encoding = 0;
    uint8_t bitsPerPlane = 8;
    uint16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    std::array<uint8_t, 48> colorMap{};
    uint8_t planes = 1;
    uint16_t bytesPerLine = 1;
    uint16_t paletteInfo = 1;

    Bytes With(const Bytes& data) const {
        // The buffer starts out zeroed, so header bytes that no field covers (12 to 15, 64 and 70
        // to 127) reach the reader as 0.
        Bytes b(128 + data.size(), 0);
        b[0] = manufacturer;
        b[1] = version;
        b[2] = encoding;
        b[3] = bitsPerPlane;
        // Words go in low byte first: an xMax of 639, 0x027F, is stored as 7F 02.
        auto put16 = [&](size_t at, uint16_t v) {
            b[at] = uint8_t(v);
            b[at + 1] = uint8_t(v >> 8);
        };
        put16(4, xMin);
        put16(6, yMin);
        put16(8, xMax);
        put16(10, yMax);
        std::copy(colorMap.begin(), colorMap.end(), b.begin() + 16);
        b[65] = planes;
        put16(66, bytesPerLine);
        put16(68, paletteInfo);
        std::copy(data.begin(), data.end(), b.begin() + 128);
        return b;
    }
};

// The 769-byte block that ends an 8-bit file: 12, then 256 colours.
Bytes PaletteBlock(TRGB first) {
    // Only entry 0 gets a colour. Entries 1 to 255 stay black, which is how a test tells this
    // palette from the grey ramp at entry 200.
    Bytes b(769, 0);
    b[0] = 12;
    b[1] = first.r;
    b[2] = first.g;
    b[3] = first.b;
    return b;
}

Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(PcxReader, SizeComesFromTheHeaderBounds) {
    // The bounds are inclusive, so 639 stands for 640 pixels. At one bit each they fill 80 bytes,
    // and 480 such rows make the 38400 bytes of data.
    const TPCXGraphic image = Load<TPCXGraphic>(
        Header{.bitsPerPlane = 1, .xMax = 639, .yMax = 479, .bytesPerLine = 80}.With(Bytes(38400)));
    EXPECT_EQ(image.Width(), 640);
    EXPECT_EQ(image.Height(), 480);
    EXPECT_EQ(image.PixelFormat(), TPixelFormat::pf1bit);
    // A window that does not start at 0 keeps its size.
    const TPCXGraphic moved = Load<TPCXGraphic>(
        Header{.bitsPerPlane = 1, .xMin = 10, .yMin = 20, .xMax = 12, .yMax = 20}.With({0}));
    // 12 - 10 + 1 = 3 columns and 20 - 20 + 1 = 1 row; the three bits fit the default line of one
    // byte.
    EXPECT_EQ(moved.Width(), 3);
    EXPECT_EQ(moved.Height(), 1);
}

TEST(PcxReader, OneBitRowsKeepTheirLastPartialByte) {
    // 13 pixels: two bytes per row, the second carrying the last five pixels.
    const TPCXGraphic image =
        Load<TPCXGraphic>(Header{.bitsPerPlane = 1, .xMax = 12, .yMax = 1, .bytesPerLine = 2}.With(
            {0xAA, 0xF8, 0x55, 0x08}));
    // 0xF8 is 11111 followed by three unused bits, and 0x08 in the next row sets only the
    // thirteenth pixel. A reader that rounded 13 / 8 down would lose both bytes.
    EXPECT_EQ(Row(image, 0, 2), (Bytes{0xAA, 0xF8}));
    EXPECT_EQ(Row(image, 1, 2), (Bytes{0x55, 0x08}));
    EXPECT_EQ(image.Palette(), (std::vector<TRGB>{{0, 0, 0}, {255, 255, 255}}));
}

TEST(PcxReader, FourPlanesGiveOneBitEachOfTheNibbles) {
    // Pixel x takes bit k from plane k: 3 pixels, bytes per line 1.
    // plane 0: 101, plane 1: 011, plane 2: 000, plane 3: 001 -> 1, 2, 11
    const TPCXGraphic image = Load<TPCXGraphic>(
        Header{.bitsPerPlane = 1, .xMax = 2, .planes = 4}.With({0xA0, 0x60, 0x00, 0x20}));
    EXPECT_EQ(image.PixelFormat(), TPixelFormat::pf4bit);
    // The first pixel takes the high half of a byte: 1 and 2 give 0x12, then 11 and an unused half
    // give 0xB0.
    EXPECT_EQ(Row(image, 0, 2), (Bytes{0x12, 0xB0}));
}

// The same colour map is present in all three files, so only the version or the grey flag can
// change the outcome: version 5 takes the map, version 3 the default palette, and a paletteInfo of
// 2 a grey ramp.
TEST(PcxReader, SixteenColorPaletteDependsOnVersionAndGreyFlag) {
    std::array<uint8_t, 48> map{};
    map[3] = 1; // entry 1
    map[4] = 2;
    map[5] = 3;
    const Header base{.bitsPerPlane = 1, .colorMap = map, .planes = 4};
    Header standard = base;
    standard.version = 3;
    Header grey = base;
    grey.paletteInfo = 2;

    const auto fromHeader = Load<TPCXGraphic>(base.With({0, 0, 0, 0})).Palette();
    ASSERT_EQ(fromHeader.size(), 16u);
    EXPECT_EQ(fromHeader[1], (TRGB{1, 2, 3}));
    const auto defaults = DefaultPalette16();
    EXPECT_EQ(Load<TPCXGraphic>(standard.With({0, 0, 0, 0})).Palette(),
              std::vector<TRGB>(defaults.begin(), defaults.end()));
    // The last grey is 15 x 16 = 240, not 255.
    EXPECT_EQ(Load<TPCXGraphic>(grey.With({0, 0, 0, 0})).Palette()[15], (TRGB{240, 240, 240}));
}

TEST(PcxReader, EightBitPaletteComesFromTheBlockOrIsAGreyRamp) {
    struct Case {
        std::string name;
        Header header;
        Bytes tail;
        size_t entries;
        TRGB entry0;
        TRGB entry200;
    };
    // Each file is one pixel byte, 42, and a tail of 769 bytes. A tail counts as a palette only if
    // it starts with 12, so the tails filled with 1 have the right length but yield the ramp.
    const Case cases[] = {
        {"palette block", {}, PaletteBlock({9, 8, 7}), 256, {9, 8, 7}, {0, 0, 0}},
        {"grey flag, no block", {.paletteInfo = 2}, Bytes(769, 1), 256, {0, 0, 0}, {200, 200, 200}},
        // Nothing says what the colours are: the grey ramp is as good a guess as any.
        {"neither", {}, Bytes(769, 1), 256, {0, 0, 0}, {200, 200, 200}},
        // Version 3 overrides even the block, with 16 colours only.
        {"version 3", {.version = 3}, PaletteBlock({9, 8, 7}), 16, {0, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TPCXGraphic image = Load<TPCXGraphic>(c.header.With(Concat({42}, c.tail)));
        EXPECT_EQ(image.PixelFormat(), TPixelFormat::pf8bit);
        EXPECT_EQ(Row(image, 0, 1), Bytes{42}); // the block is not pixel data
        ASSERT_EQ(image.Palette().size(), c.entries);
        EXPECT_EQ(image.Palette()[0], c.entry0);
        // The version 3 palette has 16 entries, so reading index 200 there would run past its end.
        if (c.entries > 200) {
            EXPECT_EQ(image.Palette()[200], c.entry200);
        }
    }
}

TEST(PcxReader, ColorPlanesBecomeBgrPixelsAndPaddingIsSkipped) {
    // Two pixels, three bytes per plane line: the third byte of each plane is padding.
    const TPCXGraphic image = Load<TPCXGraphic>(
        Header{.xMax = 1, .planes = 3, .bytesPerLine = 3}.With({1, 2, 99, 3, 4, 99, 5, 6, 99}));
    EXPECT_EQ(image.PixelFormat(), TPixelFormat::pf24bit);
    // The planes come in the order red (1, 2), green (3, 4), blue (5, 6), while a pf24bit row
    // stores blue first: pixel 0 is 5, 3, 1. The 99s would show up here if padding were taken for
    // pixels.
    EXPECT_EQ(Row(image, 0, 6), (Bytes{5, 3, 1, 6, 4, 2}));
    EXPECT_TRUE(image.Palette().empty());
}

TEST(PcxReader, PackedRowsAreUnpackedAcrossTheWholeImage) {
    // One run of 4 covers both 2-pixel rows; short packed data leave zero rows.
    const Header packed{.encoding = 1, .xMax = 1, .yMax = 1, .bytesPerLine = 2};
    // 0xC4 is 0xC0 plus a count of 4. The run crosses the row boundary, so unpacking cannot
    // restart at each row.
    const TPCXGraphic whole = Load<TPCXGraphic>(packed.With(Concat({0xC4, 7}, PaletteBlock({}))));
    EXPECT_EQ(Row(whole, 1, 2), (Bytes{7, 7}));
    const TPCXGraphic cut = Load<TPCXGraphic>(packed.With(Concat({0xC3, 7}, PaletteBlock({}))));
    EXPECT_EQ(Row(cut, 0, 2), (Bytes{7, 7}));
    // A run of 3 fills row 0 and one byte of row 1; the byte that is missing reads as 0.
    EXPECT_EQ(Row(cut, 1, 2), (Bytes{7, 0}));
}

TEST(PcxReader, ShortPackedDataLeaveTheMissingRowsBlank) {
    const TPCXGraphic image =
        Load<TPCXGraphic>(Header{.encoding = 1, .xMax = 2, .yMax = 1, .bytesPerLine = 3}.With(
            Concat({1, 2, 3, 4}, PaletteBlock({}))));
    EXPECT_EQ(Row(image, 0, 3), (Bytes{1, 2, 3}));
    EXPECT_EQ(Row(image, 1, 3), (Bytes{4, 0, 0}));
}

TEST(PcxReader, RefusesWhatItCannotRead) {
    struct Case {
        std::string name;
        Bytes file;
        std::string message;
    };
    // The 8-bit case has 768 bytes, one less than the palette block takes. Bounds of 5 to 4 give a
    // width of 0, and an xMax of 4 needs five bytes where the line has four. The huge image needs
    // 1250 x 10000 bytes but its data unpack to a single one, which is refused, unlike the
    // slightly short rows above. The short header is filled with 10, so its first byte is valid
    // and only its length is at fault.
    const std::vector<Case> cases = {
        {"manufacturer", Header{.manufacturer = 11}.With(Bytes(800, 0)), kPcxNotPcx},
        {"2-bit", Header{.bitsPerPlane = 2}.With(Bytes(800, 0)), kPcxBadPixelFormat},
        {"1-bit, 3 planes", Header{.bitsPerPlane = 1, .planes = 3}.With({}), kPcxBadPixelFormat},
        {"8-bit without room for the palette block", Header{}.With(Bytes(768, 0)),
         msg::IntOverflow},
        {"x max below x min", Header{.bitsPerPlane = 1, .xMin = 5, .xMax = 4}.With({}),
         kPcxBadBounds},
        {"y max below y min", Header{.bitsPerPlane = 1, .yMin = 1}.With({}), kPcxBadBounds},
        {"lines shorter than the width", Header{.xMax = 4, .bytesPerLine = 4}.With(Bytes(800, 0)),
         kPcxShortLines},
        {"a few packed bytes for a huge image",
         Header{.encoding = 1, .bitsPerPlane = 1, .xMax = 9999, .yMax = 9999, .bytesPerLine = 1250}
             .With({0xC1, 0}),
         test::TruncatedGrid(10000, 10000)},
        {"short header", Bytes(100, 10), msg::ReadError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPCXGraphic image;
        EXPECT_EQ(test::LoadFailure(image, c.file), c.message);
        EXPECT_TRUE(image.Empty());
    }
}

} // namespace
} // namespace vantile::GraphicReaders
