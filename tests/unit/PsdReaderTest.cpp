// Reading Photoshop files: the composite image in each colour mode, raw and
// packed, 16-bit samples, and files whose counts or sections do not add up.
#include "formats/psd/PsdGraphic.h"

#include "platform/Errors.h"
#include "platform/Stream.h"
#include "support/LoadFailure.h"
#include "support/ReaderTests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantile::GraphicReaders {
namespace {

using vantile::test::Row;

using Bytes = std::vector<uint8_t>;

// Photoshop files are built in memory from a Psd value, loaded through TPSDGraphic, and checked by
// their pixels, palette, size or error message. Psd::File writes the sections in file order, with
// big-endian numbers from the two Append functions. The defaults describe a single 8-bit grey
// pixel, so a case names just what it changes. File does not check that counts, channels and data
// agree, which lets the same builder make damaged files.
void Append16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

// High half first: 0x01020304 becomes the bytes 1, 2, 3, 4.
void Append32(Bytes& b, uint32_t v) {
    Append16(b, v >> 16);
    Append16(b, v);
}

// The cases use designated initializers, which C++ accepts only in declaration order, so moving a
// field here breaks them.
struct Psd {
    uint16_t channels = 1;
    uint32_t height = 1;
    uint32_t width = 1;
    uint16_t depth = 8;
    uint16_t mode = 1;
    Bytes colorData = {};
    uint16_t compression = 0;
    // One packed length for each row of each channel, all rows of the first channel coming first:
    // two channels of two rows need four.
    std::vector<uint16_t> byteCounts = {}; // packed files only
    Bytes data = {};

    Bytes File() const {
        // The signature, version 1 and six reserved zero bytes; the channel count follows at
        // offset 12.
        Bytes b = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0};
        Append16(b, channels);
        Append32(b, height);
        Append32(b, width);
        Append16(b, depth);
        Append16(b, mode);
        // The length is written even when there is no colour data, because the section itself is
        // always present.
        Append32(b, static_cast<uint32_t>(colorData.size()));
        b.insert(b.end(), colorData.begin(), colorData.end());
        // Image resources and layers, both with something to skip.
        for (int section = 0; section < 2; ++section) {
            Append32(b, 3);
            b.insert(b.end(), {0xEE, 0xEE, 0xEE});
        }
        // 0 for raw rows, 1 for packed ones, whose table of lengths comes before the data.
        Append16(b, compression);
        for (uint16_t count : byteCounts)
            Append16(b, count);
        b.insert(b.end(), data.begin(), data.end());
        return b;
    }
};

TPSDGraphic Load(const Psd& psd) {
    return test::Load<TPSDGraphic>(psd.File());
}

TEST(PsdReader, PackedGreyRowsUseOnlyTheFirstChannelsCounts) {
    // Two channels (grey and alpha), two rows of three pixels; the alpha's packed
    // rows are listed in the table but absent from the file.
    const TPSDGraphic image = Load({.channels = 2,
                                    .height = 2,
                                    .width = 3,
                                    .compression = 1,
                                    .byteCounts = {2, 4, 2, 2},
                                    .data = {0xFE, 7, 0x02, 1, 2, 3}});
    EXPECT_EQ(image.PixelFormat(), TPixelFormat::pf8bit);
    // 0xFE is -2 as a signed byte, which repeats the next byte 1 + 2 = 3 times.
    EXPECT_EQ(Row(image, 0, 3), (Bytes{7, 7, 7}));
    // A count byte of 2 copies the 2 + 1 = 3 bytes after it, hence a packed length of 4.
    EXPECT_EQ(Row(image, 1, 3), (Bytes{1, 2, 3}));
    // Grey images get a palette whose entry i has all three components equal to i.
    EXPECT_EQ(image.Palette()[9], (TRGB{9, 9, 9}));
}

TEST(PsdReader, OneChannelModesAndTheirPalettes) {
    Bytes table(768, 0);
    // The table holds 256 reds, then 256 greens, then 256 blues, so entry 5 is spread over offsets
    // 5, 261 and 517.
    table[5] = 50, table[256 + 5] = 60, table[512 + 5] = 70;
    table.push_back(0xFF); // more colour data than the table holds is skipped
    struct Case {
        std::string name;
        Psd psd;
        TPixelFormat format;
        Bytes row;
        TRGB entry1;
        // Compared only when the palette has more than five entries; the bitmap case leaves it
        // empty.
        TRGB entry5;
    };
    const std::vector<Case> cases = {
        {"bitmap, 10 pixels: 2 bytes a row",
         {.width = 10, .depth = 1, .mode = 0, .data = {0xA5, 0xC0}},
         TPixelFormat::pf1bit,
         {0xA5, 0xC0},
         {0, 0, 0},
         {}},
        {"duotone", {.mode = 8, .data = {5}}, TPixelFormat::pf8bit, {5}, {1, 1, 1}, {5, 5, 5}},
        {"indexed",
         {.mode = 2, .colorData = table, .data = {5}},
         TPixelFormat::pf8bit,
         {5},
         {0, 0, 0},
         {50, 60, 70}},
        {"16-bit grey keeps the high byte",
         {.width = 2, .depth = 16, .data = {0x12, 0x34, 0xAB, 0xCD}},
         TPixelFormat::pf8bit,
         {0x12, 0xAB},
         {1, 1, 1},
         {5, 5, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TPSDGraphic image = Load(c.psd);
        EXPECT_EQ(image.PixelFormat(), c.format);
        EXPECT_EQ(Row(image, 0, c.row.size()), c.row);
        EXPECT_EQ(image.Palette()[1], c.entry1);
        // A palette too short for entry 5, as in the bitmap case, is checked at entry 0 instead. A
        // set bit means black in that mode, so 0 must be white and 1 black.
        if (image.Palette().size() > 5) {
            EXPECT_EQ(image.Palette()[5], c.entry5);
        } else {
            EXPECT_EQ(image.Palette()[0], (TRGB{255, 255, 255}));
        }
    }
}

TEST(PsdReader, ColorPlanesBecomeBgrPixels) {
    struct Case {
        std::string name;
        Psd psd;
        // In memory order: blue, green, red.
        Bytes pixel;
    };
    const std::vector<Case> cases = {
        {"RGB with alpha: the alpha plane is ignored",
         {.channels = 4, .mode = 3, .data = {10, 20, 30, 40}},
         {30, 20, 10}},
        {"RGB, 16-bit raw",
         {.channels = 3, .depth = 16, .mode = 3, .data = {1, 9, 2, 9, 3, 9}},
         {3, 2, 1}},
        {"RGB, 16-bit packed",
         {.channels = 3,
          .depth = 16,
          .mode = 3,
          .compression = 1,
          .byteCounts = {3, 3, 3},
          .data = {1, 1, 9, 1, 2, 9, 1, 3, 9}},
         {3, 2, 1}},
        {"CMYK with no ink is white",
         {.channels = 4, .mode = 4, .data = {255, 255, 255, 255}},
         {255, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TPSDGraphic image = Load(c.psd);
        EXPECT_EQ(image.PixelFormat(), TPixelFormat::pf24bit);
        // The file stores whole planes, red first, so the bytes come out reversed within a pixel.
        // In the 16-bit packed case each row is a count byte of 1, then two literal bytes: 1, 1, 9
        // unpacks to 1, 9, and only the high byte 1 is kept. CMYK is stored inverted, so 255 means
        // no ink.
        EXPECT_EQ(Row(image, 0, 3), c.pixel);
    }
}

TEST(PsdReader, LabWithNeutralAAndBIsGrey) {
    // Planes of two pixels each: L* is 40 and 200, while a and b are 128, the neutral middle of
    // their range.
    const TPSDGraphic image =
        Load({.channels = 3, .width = 2, .mode = 9, .data = {40, 200, 128, 128, 128, 128}});
    for (int x = 0; x < 2; ++x) {
        const Bytes p = Row(image, 0, 6);
        // The conversion rounds each channel on its own: within 1 of each other.
        EXPECT_NEAR(p[3 * x], p[3 * x + 1], 1);
        EXPECT_NEAR(p[3 * x + 1], p[3 * x + 2], 1);
    }
    // Byte 0 belongs to the first pixel and byte 3 to the second.
    EXPECT_LT(Row(image, 0, 1)[0], Row(image, 0, 4)[3]); // lighter L*, lighter grey
}

TEST(PsdReader, MultichannelGivesTheHeaderSizeWithoutPixels) {
    const TPSDGraphic image =
        Load({.channels = 2, .height = 3, .width = 4, .mode = 7, .data = Bytes(12)});
    // Width and height differ, so swapping them would show.
    EXPECT_EQ(image.Width(), 4);
    EXPECT_EQ(image.Height(), 3);
}

TEST(PsdReader, PackedCountsNeverWriteBeyondARowOrThePlanes) {
    // A run of 128 into a 2-pixel row, and a plane buffer whose packed data ask for more.
    const TPSDGraphic grey = Load({.height = 2,
                                   .width = 2,
                                   .compression = 1,
                                   .byteCounts = {2, 2},
                                   .data = {0x81, 4, 0x81, 6}});
    // 0x81 is -127 as a signed byte, a run of 128. Two bytes fill the row and the rest is dropped;
    // the second row starts again from its own packed bytes, giving 6.
    EXPECT_EQ(Row(grey, 0, 2), (Bytes{4, 4}));
    EXPECT_EQ(Row(grey, 1, 2), (Bytes{6, 6}));
    const TPSDGraphic rgb = Load(
        {.channels = 3, .mode = 3, .compression = 1, .byteCounts = {2, 0, 0}, .data = {0x81, 4}});
    // The single run goes on from the first plane into the other two, whose packed lengths are 0,
    // and stops at the end of the third.
    EXPECT_EQ(Row(rgb, 0, 3), (Bytes{4, 4, 4}));
}

TEST(PsdReader, RefusesBadFiles) {
    struct Case {
        std::string name;
        Bytes file;
        std::string message;
    };
    Bytes badSignature = Psd{}.File();
    // The last letter of the signature; everything else in the file stays valid.
    badSignature[3] = 'X';
    Bytes cutSection = Psd{.colorData = {1, 2, 3}}.File();
    // The header takes 26 bytes and the section's length 4 more, so a cut at 32 leaves two of the
    // three bytes announced.
    cutSection.resize(32);
    // Several cases also lack pixel data, which fixes the order of the checks. The 32-bit RGB file
    // has none at all, yet must be refused for its depth, so mode, channels and depth are judged
    // before any row is read.
    const std::vector<Case> cases = {
        {"signature", badSignature, kPsdInvalid},
        {"short header", Bytes{'8', 'B', 'P', 'S', 0}, msg::ReadError},
        {"section cut short", cutSection, msg::ReadError},
        {"raw rows cut short", Psd{.width = 4, .data = {1, 2}}.File(), test::TruncatedGrid(4, 1)},
        {"packed rows cut short",
         Psd{.height = 1, .compression = 1, .byteCounts = {9}, .data = {0}}.File(), msg::ReadError},
        {"planes cut short", Psd{.channels = 3, .mode = 3, .data = {1, 2}}.File(),
         test::TruncatedGrid(1, 1)},
        {"RGB with two channels", Psd{.channels = 2, .mode = 3, .data = {1, 2}}.File(),
         "PSD : 2 canal(aux) seulement, le mode de couleur en demande 3"},
        {"grey with no channel at all", Psd{.channels = 0, .height = 2, .compression = 1}.File(),
         "PSD : 0 canal(aux) seulement, le mode de couleur en demande 1"},
        {"32-bit RGB", Psd{.channels = 3, .depth = 32, .mode = 3}.File(),
         "PSD : profondeur de 32 bits non prise en charge dans ce mode de couleur"},
        {"a side beyond the format's limit",
         Psd{.height = 0, .width = 0xFFFFFFFF, .mode = 7}.File(),
         "PSD : taille d'image invalide (4294967295 x 0 pixels)"},
        {"8-bit bitmap", Psd{.mode = 0, .data = {0}}.File(),
         "PSD : profondeur de 8 bits non prise en charge dans ce mode de couleur"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPSDGraphic image;
        // The whole message is compared, numbers included, not just a part of it.
        EXPECT_EQ(test::LoadFailure(image, c.file), c.message);
        // A refused file must leave no half-built picture in the graphic.
        EXPECT_TRUE(image.Empty());
    }
}

} // namespace
} // namespace vantile::GraphicReaders
