/*
 * Checks the BMP reader and writer from three sides. Images in many pixel formats are saved to
 * memory and loaded back byte for byte; files assembled by hand exercise header variants,
 * run-length data and refusals that the writer could not produce; and Pillow, when installed,
 * decodes saved files as an outside opinion. The small append helpers feed the file builder, whose
 * bytes go to the reader through memory streams, and pixels are compared as text so that a failure
 * shows the colours. The table of formats is shared by the round-trip and Pillow tests, so a
 * format added there enters both.
 */
#include "image/Bmp.h"

#include "image/Bitmap.h"
#include "image/PixelRows.h"
#include "platform/Errors.h"
#include "platform/Stream.h"
#include "support/LoadFailure.h"
#include "support/ReaderTests.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace vantile {
namespace {

using vantile::test::Load;
using vantile::test::PixelAt;

using Bytes = std::vector<uint8_t>;

void Append(Bytes& out, std::initializer_list<uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}
// BMP fields are little-endian: 0x7C1F is appended as 1F 7C. The casts keep the low 16 bits, which
// lets signed sizes pass through after conversion to unsigned.
void Append16(Bytes& out, uint32_t v) {
    Append(out, {uint8_t(v), uint8_t(v >> 8)});
}
void Append32(Bytes& out, uint32_t v) {
    Append(out, {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
}
// The top byte is widened to unsigned before its shift, because a byte of 0x80 or more shifted by
// 24 as an int would run into the sign bit. The caller must make sure that four bytes exist from
// this offset on.
uint32_t U32At(const Bytes& d, size_t at) {
    return d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) | (uint32_t{d[at + 3]} << 24);
}
uint16_t U16At(const Bytes& d, size_t at) {
    return static_cast<uint16_t>(d[at] | (d[at + 1] << 8));
}

// A BMP file put together field by field, for fixtures the writer would never make.
struct BmpFile {
    // The defaults describe an uncompressed 1 x 1 image of 24 bits that needs just four pixel
    // bytes to be valid, so a fixture states only what it changes. Designated initialisers must
    // follow the declaration order, so moving a field here breaks the fixtures that name it.
    char signature[2] = {'B', 'M'};
    int32_t width = 1;
    // Signed, since a negative height marks rows stored from the top down.
    int32_t height = 1;
    uint16_t planes = 1;
    uint16_t bits = 24;
    uint32_t compression = 0;
    uint32_t imageSize = 0;
    // Left at 0, the header does not say how long the table is, and the reader has to work it out
    // from the bit depth and the room before the pixels.
    uint32_t colorsUsed = 0;
    bool os2 = false;      // 12-byte header with 16-bit sizes
    Bytes headerTail = {}; // bytes after the 40 standard ones (masks of a long header)
    Bytes masks = {};      // after the info header
    Bytes table = {};      // the colour table as stored
    Bytes pixels = {};     // the pixel array as stored
    std::optional<uint32_t> pixelOffset = {}; // default: right after the table

    Bytes Build() const {
        Bytes info;
        if (os2) {
            // The header size counts its own four bytes: 4 + 4 x 2 = 12.
            Append32(info, 12);
            Append16(info, static_cast<uint32_t>(width));
            Append16(info, static_cast<uint32_t>(height));
            Append16(info, planes);
            Append16(info, bits);
        } else {
            // The tail counts towards the header size while the separate masks do not. This is the
            // difference between masks inside a long header and masks following a 40-byte one.
            Append32(info, static_cast<uint32_t>(40 + headerTail.size()));
            Append32(info, static_cast<uint32_t>(width));
            Append32(info, static_cast<uint32_t>(height));
            Append16(info, planes);
            Append16(info, bits);
            Append32(info, compression);
            Append32(info, imageSize);
            // Horizontal and vertical resolution in pixels per metre; 2835 is about 72 dots per
            // inch.
            Append32(info, 2835);
            Append32(info, 2835);
            Append32(info, colorsUsed);
            Append32(info, 0);
            info.insert(info.end(), headerTail.begin(), headerTail.end());
        }
        // The file header takes 14 bytes, so a plain file has its pixels at 14 + 40 = 54, and one
        // with a two-entry table at 62.
        const uint32_t offset =
            static_cast<uint32_t>(14 + info.size() + masks.size() + table.size());
        Bytes file;
        Append(file, {uint8_t(signature[0]), uint8_t(signature[1])});
        // The size field describes the bytes really written, even when the pixel offset is
        // overridden. A fixture with a false offset is thus wrong in that one field.
        Append32(file, static_cast<uint32_t>(offset + pixels.size()));
        Append32(file, 0);
        Append32(file, pixelOffset.value_or(offset));
        // The other members are const inside this const method, but info is a plain local. Without
        // as_const the pointers would differ in type and the braced list could not be deduced.
        for (const Bytes* part : {&std::as_const(info), &masks, &table, &pixels})
            file.insert(file.end(), part->begin(), part->end());
        return file;
    }
};

// Entries are stored blue, green, red. The ordinary table adds a zero fourth byte, while the OS/2
// one has three bytes per entry, so the flag must match the one in the file description.
Bytes Table(std::initializer_list<TRGB> colors, bool os2 = false) {
    Bytes out;
    for (const TRGB& c : colors) {
        Append(out, {c.b, c.g, c.r});
        if (!os2)
            out.push_back(0);
    }
    return out;
}

// Three masks of four bytes in the order red, green, blue, 12 bytes in all; they serve either
// after the header or as its tail.
Bytes Masks(uint32_t r, uint32_t g, uint32_t b) {
    Bytes out;
    Append32(out, r);
    Append32(out, g);
    Append32(out, b);
    return out;
}

Bytes Save(const TBitmap& bitmap) {
    TMemoryStream stream;
    WriteBmp(bitmap, stream);
    return stream.Data();
}

// The channels are cast to int because a stream would print a uint8_t as a character.
std::string Describe(TRGB c) {
    std::ostringstream out;
    out << '(' << int(c.r) << ',' << int(c.g) << ',' << int(c.b) << ')';
    return out.str();
}

// Every pixel of the image, top row first, as "(r,g,b)" rows.
std::vector<std::string> Rows(const TBitmap& bitmap) {
    std::vector<std::string> rows;
    for (int y = 0; y < bitmap.Height(); ++y) {
        std::string row;
        for (int x = 0; x < bitmap.Width(); ++x)
            row += Describe(PixelAt(bitmap, x, y));
        rows.push_back(row);
    }
    return rows;
}

// The last colour serves as palette entry 0 in the run-length fixtures. It differs from black, so
// a pixel skipped by the data can be told from one that was merely zeroed.
constexpr TRGB kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kBack{10, 20, 30};

// --- round trips -------------------------------------------------------------

struct FormatCase {
    const char* name;
    TPixelFormat format;
    // The bit count and the masks are used only for the custom format; the other rows leave them
    // at zero.
    int customBits;
    TBitFields masks;
    // A file records bit counts and masks, not the format's name, so what comes back can differ
    // from what was saved: the device format returns as 24-bit.
    TPixelFormat loadsAs;
};

// The 16-bit custom row has the same 5-5-5 layout as the 15-bit one but is written with masks, and
// must therefore come back as custom. The 32-bit custom row has channels of ten bits, which do not
// fall on byte borders.
const FormatCase kFormats[] = {
    {"1bit", TPixelFormat::pf1bit, 0, {}, TPixelFormat::pf1bit},
    {"4bit", TPixelFormat::pf4bit, 0, {}, TPixelFormat::pf4bit},
    {"8bit", TPixelFormat::pf8bit, 0, {}, TPixelFormat::pf8bit},
    {"15bit", TPixelFormat::pf15bit, 0, {}, TPixelFormat::pf15bit},
    {"16bit", TPixelFormat::pf16bit, 0, {}, TPixelFormat::pf16bit},
    {"24bit", TPixelFormat::pf24bit, 0, {}, TPixelFormat::pf24bit},
    {"32bit", TPixelFormat::pf32bit, 0, {}, TPixelFormat::pf32bit},
    {"device", TPixelFormat::pfDevice, 0, {}, TPixelFormat::pf24bit},
    {"custom16", TPixelFormat::pfCustom, 16, {0x7C00, 0x03E0, 0x001F}, TPixelFormat::pfCustom},
    {"custom32",
     TPixelFormat::pfCustom,
     32,
     {0x3FF00000, 0x000FFC00, 0x000003FF},
     TPixelFormat::pfCustom},
};

struct Size {
    int width, height;
};

// Each instance receives one format and one size; ten formats and three sizes give 30 tests.
class BmpRoundTrip : public testing::TestWithParam<std::tuple<FormatCase, Size>> {};

TEST_P(BmpRoundTrip, KeepsEveryByteOfEveryRow) {
    const auto& [fc, size] = GetParam();
    TBitmap original;
    // The custom format needs its masks when it is created, so it cannot use the ordinary
    // constructor.
    if (fc.format == TPixelFormat::pfCustom) {
        original.SetCustomLayout(size.width, size.height, fc.customBits, fc.masks);
    } else {
        original = TBitmap(size.width, size.height, fc.format);
    }
    // Gives the 256 entries different colours, for example (1, 254, 7) for entry 1, so that a
    // shifted table or swapped channels would show.
    if (fc.format == TPixelFormat::pf8bit) {
        std::vector<TRGB> palette(256);
        for (int i = 0; i < 256; ++i)
            palette[i] = TRGB{uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)};
        original.SetPalette(palette);
    }
    // Bits rounded up to whole bytes, without the row padding: 113 pixels of 4 bits are 452 bits,
    // hence 57 bytes. Unused bits in the last byte are included, so these bytes must survive as
    // they are, not just the pixels.
    const size_t rowBytes = (size_t(size.width) * original.BitsPerPixel() + 7) / 8;
    uint32_t seed = 12345;
    for (int y = 0; y < size.height; ++y) {
        uint8_t* row = original.ScanLine(y);
        for (size_t i = 0; i < rowBytes; ++i) {
            // A fixed seed gives the same bytes in every run. The multiplication wraps as unsigned
            // arithmetic allows, and the byte is taken from bits 16 to 23 because the lowest bits
            // of such a generator repeat quickly.
            seed = seed * 1103515245 + 12345;
            row[i] = static_cast<uint8_t>(seed >> 16);
        }
    }
    // The two resolutions differ so that swapping them would be noticed. The colour count is given
    // as 0 on purpose: the checks below expect the loaded count to be the palette's size instead,
    // while the 7 must come back unchanged.
    original.SetBmpInfo(TBmpInfo{3780, 1234, 0, 7});

    const TBitmap loaded = Load<TBitmap>(Save(original));

    ASSERT_EQ(loaded.Width(), size.width);
    ASSERT_EQ(loaded.Height(), size.height);
    EXPECT_EQ(loaded.PixelFormat(), fc.loadsAs);
    EXPECT_EQ(loaded.BitsPerPixel(), original.BitsPerPixel());
    if (fc.format == TPixelFormat::pfCustom) {
        EXPECT_EQ(loaded.Masks(), fc.masks);
    }
    EXPECT_EQ(loaded.Palette(), original.Palette());
    const TBmpInfo& info = loaded.BmpInfo();
    EXPECT_EQ(info.xPelsPerMeter, 3780);
    EXPECT_EQ(info.yPelsPerMeter, 1234);
    EXPECT_EQ(info.colorsUsed, original.Palette().size());
    EXPECT_EQ(info.colorsImportant, 7u);
    // Rows are compared through ScanLine and stop at the first difference, so one fault does not
    // print 157 failures.
    for (int y = 0; y < size.height; ++y)
        ASSERT_EQ(0, std::memcmp(loaded.ScanLine(y), original.ScanLine(y), rowBytes))
            << "row " << y;
}

INSTANTIATE_TEST_SUITE_P(AllFormats, BmpRoundTrip,
                         testing::Combine(testing::ValuesIn(kFormats),
                                          testing::Values(Size{1, 1}, Size{3, 5}, Size{113, 157})),
                         [](const auto& info) {
                             // GoogleTest wants unique names made of letters, digits and
                             // underscores; this yields names such as custom16_3x5.
                             const Size size = std::get<1>(info.param);
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::to_string(size.width) + "x" + std::to_string(size.height);
                         });

// --- the written header ------------------------------------------------------

TEST(BmpWrite, HeaderFollowsThePixelFormat) {
    struct Case {
        const char* name;
        TBitmap image;
        uint16_t bits;
        uint32_t compression;
        // When set, 12 bytes of masks are expected between the header and the colour table.
        std::optional<TBitFields> masks;
        uint32_t tableEntries;
    };
    TBitmap custom;
    custom.SetCustomLayout(3, 2, 32, TBitFields{0xFF, 0xFF00, 0xFF0000});
    // Pixels of 24 bits do not index a palette, yet its two entries must still be written and
    // counted.
    TBitmap withPalette(3, 2, TPixelFormat::pf24bit);
    withPalette.SetPalette(std::vector<TRGB>{kRed, kGreen});
    const Case cases[] = {
        {"15-bit is plain 16 bits", TBitmap(3, 2, TPixelFormat::pf15bit), 16, 0, std::nullopt, 0},
        {"16-bit carries 565 masks", TBitmap(3, 2, TPixelFormat::pf16bit), 16, 3,
         TBitFields{0xF800, 0x07E0, 0x001F}, 0},
        {"custom carries its masks", custom, 32, 3, TBitFields{0xFF, 0xFF00, 0xFF0000}, 0},
        {"device is 24-bit", TBitmap(3, 2, TPixelFormat::pfDevice), 24, 0, std::nullopt, 0},
        {"8-bit has its table", TBitmap(3, 2, TPixelFormat::pf8bit), 8, 0, std::nullopt, 256},
        {"1-bit has its table", TBitmap(3, 2, TPixelFormat::pf1bit), 1, 0, std::nullopt, 2},
        {"true colour keeps a palette", withPalette, 24, 0, std::nullopt, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = Save(c.image);
        const uint32_t maskBytes = c.masks ? 12 : 0;
        // 54 bytes of headers, then masks, then four bytes per entry: 66 for the 565 case, 1078
        // for the 8-bit one. With two rows of stride 4, that 8-bit file is 1086 bytes long.
        const uint32_t offset = 54 + maskBytes + 4 * c.tableEntries;
        const uint32_t pixelBytes = static_cast<uint32_t>(c.image.Stride() * 2);
        // An assertion that ends the test, because the checks below index into the file up to this
        // offset.
        ASSERT_EQ(file.size(), offset + pixelBytes);
        EXPECT_EQ(file[0], 'B');
        EXPECT_EQ(file[1], 'M');
        // The positions count from the start of the file: 2 is the file size, 10 the pixel offset,
        // 14 the header size, 18 and 22 the width and height, 26 the planes, 28 the bits, 30 the
        // compression, 34 the size of the pixel data and 46 the number of table entries.
        EXPECT_EQ(U32At(file, 2), file.size());
        EXPECT_EQ(U32At(file, 10), offset);
        EXPECT_EQ(U32At(file, 14), 40u);
        EXPECT_EQ(U32At(file, 18), 3u);
        EXPECT_EQ(U32At(file, 22), 2u); // positive: bottom-up
        EXPECT_EQ(U16At(file, 26), 1);
        EXPECT_EQ(U16At(file, 28), c.bits);
        EXPECT_EQ(U32At(file, 30), c.compression);
        EXPECT_EQ(U32At(file, 34), pixelBytes);
        EXPECT_EQ(U32At(file, 46), c.tableEntries);
        if (c.masks) {
            EXPECT_EQ(U32At(file, 54), c.masks->red);
            EXPECT_EQ(U32At(file, 58), c.masks->green);
            EXPECT_EQ(U32At(file, 62), c.masks->blue);
        }
        // Table entries are blue, green, red, 0.
        for (uint32_t i = 0; i < c.tableEntries; ++i) {
            // The table moves back by 12 bytes when masks are present.
            const size_t at = 54 + maskBytes + 4 * i;
            const TRGB expected = c.image.Palette()[i];
            EXPECT_EQ((TRGB{file[at + 2], file[at + 1], file[at]}), expected) << "entry " << i;
            EXPECT_EQ(file[at + 3], 0);
        }
    }
}

// --- reading variants --------------------------------------------------------

TEST(BmpRead, SixteenBitFormatFollowsCompressionAndMasks) {
    struct Case {
        const char* name;
        uint32_t compression;
        Bytes masks;
        TPixelFormat format;
        // Read as 5-5-5 the word gives 31, 0, 31, hence (255,0,255). Read as 5-6-5 it gives 15,
        // 32, 31, which widen to 123, 130 and 255; swapping the red and blue masks exchanges the
        // outer two.
        TRGB pixel; // of the word 0x7C1F
    };
    const Case cases[] = {
        {"no compression is 15-bit", 0, {}, TPixelFormat::pf15bit, {255, 0, 255}},
        {"565 masks are 16-bit",
         3,
         Masks(0xF800, 0x07E0, 0x001F),
         TPixelFormat::pf16bit,
         {123, 130, 255}},
        {"555 masks are custom",
         3,
         Masks(0x7C00, 0x03E0, 0x001F),
         TPixelFormat::pfCustom,
         {255, 0, 255}},
        {"green 07E0 with swapped red and blue is custom",
         3,
         Masks(0x001F, 0x07E0, 0xF800),
         TPixelFormat::pfCustom,
         {255, 130, 123}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One 16-bit pixel, low byte first, followed by the two bytes that pad the row to four.
        const TBitmap image = Load<TBitmap>(BmpFile{
            .bits = 16,
            .compression = c.compression,
            .masks = c.masks,
            .pixels = {0x1F, 0x7C, 0, 0}}.Build());
        EXPECT_EQ(image.PixelFormat(), c.format);
        EXPECT_EQ(Describe(PixelAt(image, 0, 0)), Describe(c.pixel));
    }
}

// The masks start at byte 54 of the file in all five variants; what changes is whether the header
// size includes them, and where the pixels begin.
TEST(BmpRead, ThirtyTwoBitMasksFromAnyHeaderAreCustom) {
    // Masks after a 40-byte header, or inside a 52-, 56-, 108- or 124-byte one.
    const Bytes bgra = {0x11, 0x22, 0x33, 0x44};
    for (const size_t headerSize : {40u, 52u, 56u, 108u, 124u}) {
        SCOPED_TRACE(headerSize);
        BmpFile file{.bits = 32, .compression = 3, .pixels = bgra};
        const Bytes masks = Masks(0x00FF0000, 0x0000FF00, 0x000000FF);
        if (headerSize == 40) {
            file.masks = masks;
        } else {
            file.headerTail = masks;
            // Fills the rest of the longer headers with non-zero bytes, 72 of them for the
            // 124-byte one, which must not disturb the masks or the pixel. The 52-byte header ends
            // with its masks and gets none.
            file.headerTail.resize(headerSize - 40, 0xEE);
        }
        const TBitmap image = Load<TBitmap>(file.Build());
        EXPECT_EQ(image.PixelFormat(), TPixelFormat::pfCustom);
        // The bytes form the word 0x44332211, so the red mask picks 0x33 and the blue one 0x11.
        // The 0x44 is covered by no mask and is ignored.
        EXPECT_EQ(Describe(PixelAt(image, 0, 0)), Describe({0x33, 0x22, 0x11}));
    }
    // Without bit fields the 32-bit layout is the fixed one.
    EXPECT_EQ(Load<TBitmap>(BmpFile{.bits = 32, .pixels = bgra}.Build()).PixelFormat(),
              TPixelFormat::pf32bit);
}

// Four bits allow 16 entries, but the header ends at byte 26 and the pixels start at 35. The 9
// bytes between hold three entries of three bytes, and reading further would turn pixels into
// colours.
TEST(BmpRead, Os2HeaderWidensThreeByteEntries) {
    // A 3 x 2 4-bit image whose table stops after 3 entries, where the pixels start.
    const TBitmap image = Load<TBitmap>(BmpFile{
        .width = 3,
        .height = 2,
        .bits = 4,
        .os2 = true,
        .table = Table({kRed, kGreen, kBlue}, true),
        .pixels = {0x01, 0x20, 0, 0, 0x22, 0x10, 0,
                   0}}.Build());
    EXPECT_EQ(image.PixelFormat(), TPixelFormat::pf4bit);
    EXPECT_EQ(image.Palette(), (std::vector<TRGB>{kRed, kGreen, kBlue}));
    // The first stored row, 01 20, is the bottom one with indices 0, 1, 2; the second, 22 10, is
    // the top one with 2, 2, 1. The last nibble of each pair is padding.
    EXPECT_EQ(Rows(image), (std::vector<std::string>{"(0,0,255)(0,0,255)(0,255,0)",
                                                     "(255,0,0)(0,255,0)(0,0,255)"}));
}

TEST(BmpRead, NegativeHeightStoresRowsTopDown) {
    const TBitmap image = Load<TBitmap>(
        BmpFile{.width = 1, .height = -2, .pixels = {0, 0, 255, 0, 0, 255, 0, 0}}.Build());
    // The first stored row is red and must end up on top. The same rows under a positive height
    // come out the other way round in the missing-padding test.
    EXPECT_EQ(Rows(image), (std::vector<std::string>{"(255,0,0)", "(0,255,0)"}));
}

TEST(BmpRead, StartsAtTheStreamPosition) {
    // Offsets in the file count from its own first byte, wherever the stream is.
    Bytes bytes = {'x', 'y', 'z'};
    const Bytes file =
        BmpFile{.bits = 8, .table = Table({kRed, kGreen}), .pixels = {1, 0, 0, 0}}.Build();
    // The pixels lie at 54 + 8 = 62 within the file, which is position 65 in the stream after the
    // three leading bytes.
    bytes.insert(bytes.end(), file.begin(), file.end());
    TMemoryStream stream(bytes);
    stream.SetPosition(3);
    TBitmap image;
    ReadBmp(stream, image);
    EXPECT_EQ(Describe(PixelAt(image, 0, 0)), Describe(kGreen));
}

TEST(BmpRead, ToleratesAMissingLastRowPadding) {
    // Two 1-pixel 24-bit rows: 4 + 3 bytes, the last row's padding byte left out.
    const TBitmap image = Load<TBitmap>(
        BmpFile{.width = 1, .height = 2, .pixels = {0, 0, 255, 0, 0, 255, 0}}.Build());
    // Only padding may be absent: the refusal cases cut four bytes from a row with three padding
    // bytes, which takes away part of a pixel and must fail.
    EXPECT_EQ(Rows(image), (std::vector<std::string>{"(0,255,0)", "(255,0,0)"}));
}

TEST(BmpRead, TableLargerThan256EntriesKeepsTheFirst256) {
    // Red sits at 255, the highest index an 8-bit pixel can name, so keeping one entry too few
    // would fail. The pixels start after all 300 entries, so the surplus must be skipped, not read
    // as pixels.
    std::vector<TRGB> colors(300, kGreen);
    colors[255] = kRed;
    Bytes table;
    for (const TRGB& c : colors)
        Append(table, {c.b, c.g, c.r, 0});
    const TBitmap image = Load<TBitmap>(
        BmpFile{.bits = 8, .colorsUsed = 300, .table = table, .pixels = {255, 0, 0, 0}}.Build());
    EXPECT_EQ(image.Palette().size(), 256u);
    EXPECT_EQ(Describe(PixelAt(image, 0, 0)), Describe(kRed));
}

// --- run-length data ---------------------------------------------------------

TEST(BmpRead, Rle8RunsLiteralsDeltaAndSkippedPixels) {
    // 4 x 3, bottom row first. Skipped pixels show palette entry 0.
    const Bytes rle = {
        0x03, 0x01,                         // bottom row: 3 x index 1
        0x00, 0x00,                         // end of line: the 4th pixel is skipped
        0x00, 0x03, 0x02, 0x03, 0x01, 0x00, // literal 2, 3, 1 (padded)
        0x00, 0x02, 0x00, 0x01,             // delta: same column, one row up
        0x01, 0x02,                         // 1 x index 2 in the last column
        0x00, 0x01,                         // end of bitmap
    };
    const TBitmap image = Load<TBitmap>(BmpFile{.width = 4,
                                                .height = 3,
                                                .bits = 8,
                                                .compression = 1,
                                                .colorsUsed = 4,
                                                .table = Table({kBack, kRed, kGreen, kBlue}),
                                                .pixels = rle}
                                            .Build());
    // Run-length data is expanded to true colour on loading, so the result is no longer an indexed
    // image.
    EXPECT_EQ(image.PixelFormat(), TPixelFormat::pfDevice);
    const std::string r = Describe(kRed), g = Describe(kGreen), b = Describe(kBlue),
                      k = Describe(kBack);
    // The top row is written by the delta alone: the literal left the position at column 3, the
    // delta moves up one row in that column, and the green pixel lands there. The three pixels
    // before it are never written and show entry 0, as do the skipped last pixels of the two lower
    // rows.
    EXPECT_EQ(Rows(image), (std::vector<std::string>{k + k + k + g, g + b + r + k, r + r + r + k}));
}

TEST(BmpRead, Rle4RunIntoRowPaddingAndDataWithoutEnd) {
    // 3 x 2: the bottom row's run of 4 ends in the padding nibble, which is dropped;
    // the data then stops without an end-of-bitmap code.
    const Bytes rle = {
        0x04, 0x12,             // 1, 2, 1, (2)
        0x00, 0x00,             // end of line
        0x00, 0x03, 0x21, 0x20, // literal 2, 1, 2
    };
    const TBitmap image = Load<TBitmap>(BmpFile{.width = 3,
                                                .height = 2,
                                                .bits = 4,
                                                .compression = 2,
                                                .colorsUsed = 3,
                                                .table = Table({kBack, kRed, kGreen}),
                                                .pixels = rle}
                                            .Build());
    const std::string r = Describe(kRed), g = Describe(kGreen);
    // A run in 4-bit data alternates the two nibbles of its byte, so 04 12 gives 1, 2, 1 and a
    // surplus 2. Three pixels take two bytes, whose fourth nibble is padding, and the surplus
    // falls there. Literal 2, 1, 2 fills the top row, and the end of the data then counts as the
    // end of the picture.
    EXPECT_EQ(Rows(image), (std::vector<std::string>{g + r + g, r + g + r}));
}

// --- refusals ----------------------------------------------------------------

Bytes Truncated(Bytes bytes, size_t keep) {
    // The length to keep must not exceed the present one, or resize would append zeros instead of
    // cutting.
    bytes.resize(keep);
    return bytes;
}

// The short OS/2 2.x header: 16 bytes, 32-bit sizes, planes and bits.
Bytes Os2v2ShortHeader() {
    Bytes file = {'B', 'M'};
    // The fields agree with each other: 14 + 16 = 30 for the pixel offset and 4 pixel bytes more
    // for the size of 34. The 16-byte header is thus the reason for the refusal, not some
    // inconsistency.
    Append32(file, 34);
    Append32(file, 0);
    Append32(file, 30);
    Append32(file, 16);
    Append32(file, 1);
    Append32(file, 1);
    Append16(file, 1);
    Append16(file, 24);
    Append(file, {0, 0, 255, 0});
    return file;
}

TEST(BmpRead, RefusesWhatItCannotDecode) {
    // Two rows of 9 pixel bytes padded to 12, so 24 bytes; the truncated cases are cut from this
    // complete file.
    const Bytes valid = BmpFile{.width = 3, .height = 2, .pixels = Bytes(24, 0x55)}.Build();
    const Bytes rle8Table = Table({kBack, kRed});
    struct Case {
        const char* name;
        Bytes file;
        // Most refusals share the general message. The run-length image too large for its data and
        // the one beyond the pixel limit name their own.
        std::string message = msg::InvalidBitmap;
    };
    // Apart from the fault in its name, a case is kept as plain as possible. The oversized table
    // claims 0x10000000 entries, a gigabyte at four bytes each; the bad offsets point to byte 20,
    // inside the 54 bytes of headers, and to 5000 in a file of 58; and the row overruns put 9 or 6
    // pixels into a row of 4.
    const Case cases[] = {
        {"signature", BmpFile{.signature = {'B', 'A'}, .pixels = Bytes(4)}.Build()},
        {"planes", BmpFile{.planes = 2, .pixels = Bytes(4)}.Build()},
        {"2 bits", BmpFile{.bits = 2, .pixels = Bytes(4)}.Build()},
        {"0 bits", BmpFile{.bits = 0, .pixels = Bytes(4)}.Build()},
        {"JPEG", BmpFile{.bits = 24, .compression = 4, .pixels = Bytes(4)}.Build()},
        {"PNG", BmpFile{.bits = 24, .compression = 5, .pixels = Bytes(4)}.Build()},
        {"alpha bit fields", BmpFile{.bits = 32, .compression = 6, .pixels = Bytes(4)}.Build()},
        {"RLE8 of 4 bits", BmpFile{.bits = 4, .compression = 1, .pixels = {1, 0}}.Build()},
        {"RLE4 of 8 bits", BmpFile{.bits = 8, .compression = 2, .pixels = {1, 0}}.Build()},
        {"bit fields of 24 bits",
         BmpFile{.compression = 3, .masks = Masks(0xFF, 0xFF00, 0xFF0000), .pixels = Bytes(4)}
             .Build()},
        {"16-byte OS/2 2.x header", Os2v2ShortHeader()},
        {"zero width", BmpFile{.width = 0, .pixels = Bytes(4)}.Build()},
        {"negative width", BmpFile{.width = -1, .pixels = Bytes(4)}.Build()},
        {"zero height", BmpFile{.height = 0, .pixels = Bytes(4)}.Build()},
        {"header cut short", Truncated(valid, 30)},
        {"file header only", Truncated(valid, 14)},
        {"pixels cut short", Truncated(valid, valid.size() - 4)},
        {"table larger than the file",
         BmpFile{.bits = 8, .colorsUsed = 0x10000000, .pixels = Bytes(4)}.Build()},
        {"pixel offset inside the header", BmpFile{.pixels = Bytes(4), .pixelOffset = 20}.Build()},
        {"pixel offset past the end", BmpFile{.pixels = Bytes(4), .pixelOffset = 5000}.Build()},
        {"top-down RLE",
         BmpFile{.height = -1, .bits = 8, .compression = 1, .table = rle8Table, .pixels = {1, 1}}
             .Build()},
        {"RLE run far past the row end",
         BmpFile{.width = 4, .bits = 8, .compression = 1, .table = rle8Table, .pixels = {9, 1}}
             .Build()},
        {"RLE literal far past the row end", BmpFile{.width = 4,
                                                     .bits = 8,
                                                     .compression = 1,
                                                     .table = rle8Table,
                                                     .pixels = {0, 6, 1, 1, 1, 1, 1, 1}}
                                                 .Build()},
        {"RLE pixels above the top row",
         BmpFile{
             .width = 4, .bits = 8, .compression = 1, .table = rle8Table, .pixels = {0, 0, 1, 1}}
             .Build()},
        // Claims that fit the pixel limit but not the file are refused before allocating.
        {"huge uncompressed image in a tiny file",
         BmpFile{.width = 20000, .height = 13000, .pixels = Bytes(4)}.Build()},
        {"huge RLE image in a tiny file",
         BmpFile{.width = 16000,
                 .height = 16000,
                 .bits = 8,
                 .compression = 1,
                 .table = rle8Table,
                 .pixels = {0, 0, 0, 1}}
             .Build(),
         test::TruncatedGrid(16000, 16000)},
        {"beyond the pixel limit",
         BmpFile{.width = 65535, .height = 65535, .pixels = Bytes(4)}.Build(),
         FormatMessage(msg::ImageTooLarge, 65535, 65535,
                       static_cast<long long>(TBitmap::MaxPixels()))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMemoryStream stream(c.file);
        TBitmap bitmap;
        // Comparing the message tells a refusal for the intended reason from one raised by a
        // different check.
        EXPECT_EQ(test::FailureMessage([&] { ReadBmp(stream, bitmap); }), c.message);
    }
}

TEST(BmpRead, FailedLoadKeepsThePreviousImage) {
    TBitmap image = Load<TBitmap>(
        BmpFile{.width = 1, .height = -2, .pixels = {0, 0, 255, 0, 0, 255, 0, 0}}.Build());
    TMemoryStream bad(BmpFile{.planes = 3, .pixels = Bytes(4)}.Build());
    // Two planes or three are equally invalid, but here the load goes through the bitmap's own
    // method, which must leave the earlier picture and format untouched when reading throws.
    EXPECT_THROW(image.LoadFromStream(bad), EInvalidGraphic);
    EXPECT_EQ(image.PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_EQ(Rows(image), (std::vector<std::string>{"(255,0,0)", "(0,255,0)"}));
}

// --- an independent decoder --------------------------------------------------

std::string RunCommand(const std::string& command) {
    std::string output;
    // If the pipe cannot be opened the result is empty, and the caller fails at the first line it
    // expects. Only standard output is captured; error text goes wherever the test's own goes.
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, n);
        // A non-zero exit status marks the output, so that a script that crashed halfway is
        // recognisable in the failure text.
        if (pclose(pipe) != 0)
            output = "failed: " + output;
    }
    return output;
}

TEST(BmpWrite, PillowReadsEveryFormat) {
    constexpr const char* kPython = "/usr/bin/python3";
    // The interpreter's existence is checked before a shell is started to try the import. Without
    // Pillow the test is skipped and not failed, as the tests above do not depend on it.
    if (!std::filesystem::exists(kPython) ||
        std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "Pillow is not installed for /usr/bin/python3 (Debian package python3-pil)";

    // The process id keeps test programs running at the same time out of each other's directory.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() /
        ("vantile-bmp-" + std::to_string(testing::UnitTest::GetInstance()->random_seed()) + "-" +
         std::to_string(::getpid()));
    std::filesystem::create_directories(dir);

    // A 13 x 7 image with pure colours in the corners, which every format holds exactly.
    TBitmap source(13, 7, TPixelFormat::pf24bit);
    // Top left, top right, bottom left, bottom right: the script below samples its pixels in this
    // same order, and the comparison relies on it.
    const std::pair<int, int> corners[] = {{0, 0}, {12, 0}, {0, 6}, {12, 6}};
    const TRGB colors[] = {kRed, kGreen, kBlue, TRGB{0, 0, 0}};
    for (int i = 0; i < 4; ++i) {
        // A 24-bit pixel takes three bytes, blue first, so column 12 starts at byte 36 of the row.
        uint8_t* p = source.ScanLine(corners[i].second) + 3 * corners[i].first;
        p[0] = colors[i].b;
        p[1] = colors[i].g;
        p[2] = colors[i].r;
    }
    std::vector<std::pair<std::string, TBitmap>> images;
    // Taken by value, because the masks may be replaced below while the shared table stays
    // constant.
    for (FormatCase fc : kFormats) {
        // Pillow reads 32-bit bit fields only with whole-byte channels.
        if (fc.customBits == 32)
            fc.masks = TBitFields{0xFF0000, 0xFF00, 0xFF};
        TBitmap image;
        if (fc.format == TPixelFormat::pfCustom) {
            image.SetCustomLayout(13, 7, fc.customBits, fc.masks);
            // One row of 13 pixels at three bytes each, without padding. The copy goes row by row
            // because SetPixelFormat refuses the custom format, having no masks for it.
            std::vector<uint8_t> bgr(13 * 3);
            for (int y = 0; y < 7; ++y) {
                ReadRowBGR(source, y, 0, 13, bgr.data());
                WriteRowBGR(image, y, 0, 13, bgr.data(), nullptr);
            }
        } else {
            image = source;
            image.SetPixelFormat(fc.format);
        }
        images.emplace_back(fc.name, std::move(image));
    }
    std::string files;
    for (const auto& [name, image] : images) {
        const auto path = dir / (name + ".bmp");
        image.SaveToFile(path);
        files += " " + path.string();
    }
    // The script prints one line per file in argument order: the size, then four colours. It is
    // wrapped in single quotes for the shell, so the Python code uses double quotes only, and it
    // starts at argv[1] because argv[0] is the -c itself.
    const std::string output =
        RunCommand(std::string(kPython) +
                   " -c '"
                   "import sys\n"
                   "from PIL import Image\n"
                   "for f in sys.argv[1:]:\n"
                   "  im = Image.open(f).convert(\"RGB\")\n"
                   "  w, h = im.size\n"
                   "  px = [im.getpixel(p) for p in ((0,0),(w-1,0),(0,h-1),(w-1,h-1))]\n"
                   "  print(w, h, *(\"%d,%d,%d\" % p for p in px))\n"
                   "'" +
                   files);
    // The command has finished by now and its output is held in memory. Removing the directory
    // before the checks means a failed assertion leaves no files behind.
    std::filesystem::remove_all(dir);

    std::istringstream lines(output);
    for (const auto& [name, image] : images) {
        SCOPED_TRACE(name);
        std::string line;
        // Too few lines means the script stopped early; the whole output is then shown, as it
        // holds the reason.
        ASSERT_TRUE(std::getline(lines, line)) << output;
        std::string expected = "13 7";
        for (const auto& [x, y] : corners) {
            // The expected colour is read from the converted image, not from the source, so the
            // test judges the written file and not the conversion before it. For the 24-bit image
            // the line is "13 7 255,0,0 0,255,0 0,0,255 0,0,0".
            const TRGB c = PixelAt(image, x, y);
            expected +=
                " " + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
        }
        EXPECT_EQ(line, expected);
    }
}

} // namespace
} // namespace vantile
