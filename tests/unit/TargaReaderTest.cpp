// Reading Targa files: row order, pixel layouts, colour maps, and files that
// lie about their contents.
#include "formats/targa/TargaGraphic.h"

#include "image/Registry.h"
#include "platform/Errors.h"
#include "platform/Stream.h"
#include "support/LoadFailure.h"
#include "support/ReaderTests.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace vantile::GraphicReaders {
namespace {

using vantile::test::Load;
using vantile::test::Row;

using Bytes = std::vector<uint8_t>;

// An 18-byte Targa header, field by field.
struct Header {
    // The defaults describe a file of one raw 24-bit pixel with no ID and no colour map, so a test
    // names only the fields it cares about.
    uint8_t idLength = 0;
    uint8_t mapType = 0;
    uint8_t type = 2;
    uint16_t mapFirst = 0;
    uint16_t mapLength = 0;
    uint8_t mapBits = 0;
    uint16_t width = 1;
    uint16_t height = 1;
    uint8_t pixelBits = 24;
    // Bit 0x20 means the top row is stored first and bit 0x10 that rows run from right to left.
    // The low four bits give the number of alpha bits, so 0x28 is top first with eight of them.
    uint8_t descriptor = 0;

    // Appends the parts unchecked and in the order given, so a caller must pass image ID, colour
    // map and pixels in file order. Nothing ties their lengths to the header fields, which is how
    // the tests build files that lie.
    Bytes With(std::initializer_list<Bytes> parts) const {
        // Two-byte fields go out low byte first: a map length of 300 becomes 0x2C, 0x01. The four
        // zeros are the image's x and y origin.
        Bytes b = {idLength,
                   mapType,
                   type,
                   uint8_t(mapFirst),
                   uint8_t(mapFirst >> 8),
                   uint8_t(mapLength),
                   uint8_t(mapLength >> 8),
                   mapBits,
                   0,
                   0,
                   0,
                   0,
                   uint8_t(width),
                   uint8_t(width >> 8),
                   uint8_t(height),
                   uint8_t(height >> 8),
                   pixelBits,
                   descriptor};
        for (const Bytes& p : parts)
            b.insert(b.end(), p.begin(), p.end());
        return b;
    }
};

TEST(TargaReader, BottomOriginFilesFillTheImageFromTheLastRow) {
    struct Case {
        std::string name;
        Header header;
        Bytes data;
    };
    // Two rows of one grey pixel: 10 is stored first, 20 second.
    const std::vector<Case> cases = {
        {"raw, bottom-left", {.type = 3, .height = 2, .pixelBits = 8}, {10, 20}},
        {"packed, bottom-left", {.type = 11, .height = 2, .pixelBits = 8}, {0x00, 10, 0x00, 20}},
        {"raw, top-left with 8 alpha bits",
         {.type = 3, .height = 2, .pixelBits = 8, .descriptor = 0x28},
         {10, 20}},
        {"packed, top-left",
         {.type = 11, .height = 2, .pixelBits = 8, .descriptor = 0x20},
         {0x80, 10, 0x80, 20}},
    };
    for (const Case& c : cases) {
        const TTargaGraphic image = Load<TTargaGraphic>(c.header.With({c.data}));
        // Only bit 0x20 decides the row order. The 0x28 case shows that the alpha count beside it
        // must be masked off rather than the whole byte compared.
        const bool topFirst = (c.header.descriptor & 0x20) != 0;
        EXPECT_EQ(image.ScanLine(topFirst ? 0 : 1)[0], 10) << c.name;
        EXPECT_EQ(image.ScanLine(topFirst ? 1 : 0)[0], 20) << c.name;
    }
}

TEST(TargaReader, PixelBytesAreKeptAsStored) {
    struct Case {
        uint8_t pixelBits;
        TPixelFormat format;
        Bytes pixels; // two pixels
    };
    // The first word is 0x801F, with the attribute bit and all five blue bits set; the second is
    // 0x03E0, full green. Both pixel sizes load as pf15bit, and the set top bit must survive.
    const std::vector<Case> cases = {
        // The attribute bit of 15- and 16-bit words is kept, not used.
        {15, TPixelFormat::pf15bit, {0x1F, 0x80, 0xE0, 0x03}},
        {16, TPixelFormat::pf15bit, {0x1F, 0x80, 0xE0, 0x03}},
        {24, TPixelFormat::pf24bit, {1, 2, 3, 4, 5, 6}},
        {32, TPixelFormat::pf32bit, {1, 2, 3, 0x40, 4, 5, 6, 0x80}},
    };
    for (const Case& c : cases) {
        for (uint8_t type : {2, 10}) {
            // Both pixels are in one array, so half its length is the size of one pixel, two bytes
            // for the 15-bit case too.
            const size_t bpp = c.pixels.size() / 2;
            Bytes data = c.pixels;
            if (type == 10) // one raw packet of both pixels
                data.insert(data.begin(), 0x01);
            const TTargaGraphic image = Load<TTargaGraphic>(
                Header{.type = type, .width = 2, .pixelBits = c.pixelBits}.With({data}));
            EXPECT_EQ(image.PixelFormat(), c.format) << int(c.pixelBits);
            EXPECT_EQ(Row(image, 0, 2 * bpp), c.pixels)
                << int(c.pixelBits) << " type " << int(type);
        }
    }
}

TEST(TargaReader, RightToLeftFilesAreMirroredBackPixelByPixel) {
    struct Case {
        uint8_t type, pixelBits;
        Bytes pixels; // three pixels as stored, the rightmost first
    };
    const std::vector<Case> cases = {
        {1, 8, {0, 1, 2}},
        {3, 8, {7, 8, 9}},
        {2, 15, {1, 2, 3, 4, 5, 6}},
        {2, 16, {1, 2, 3, 4, 5, 6}},
        {2, 24, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {2, 32, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
    };
    for (const Case& c : cases) {
        const size_t bpp = c.pixels.size() / 3;
        Bytes mirrored;
        // The test compares before it decrements, so the unsigned index runs 2, 1, 0 and stops
        // without wrapping. Whole pixels change places while the bytes inside each keep their
        // order: 1 to 9 at 24 bits become 7, 8, 9, 4, 5, 6, 1, 2, 3.
        for (size_t i = 3; i-- > 0;)
            mirrored.insert(mirrored.end(), c.pixels.begin() + i * bpp,
                            c.pixels.begin() + (i + 1) * bpp);
        Header header{.type = c.type, .width = 3, .height = 2, .pixelBits = c.pixelBits};
        // Type 1 pixels are palette indices, so this case needs a colour map. Three entries cover
        // the indices 0 to 2 used here.
        if (c.type == 1)
            header = {.mapType = 1,
                      .type = 1,
                      .mapLength = 3,
                      .mapBits = 24,
                      .width = 3,
                      .height = 2,
                      .pixelBits = 8};
        // Three entries of three bytes. Their colours do not matter, because the checks compare
        // indices, but the bytes must be there or the pixels would be taken for the map.
        const Bytes map = c.type == 1 ? Bytes(9, 0) : Bytes{};
        // Top-right and bottom-right, raw and as one raw packet of the row.
        for (uint8_t descriptor : {0x30, 0x10}) {
            // The header is copied for each pass, because adding 8 to the type of the shared one
            // would carry over into later passes.
            for (bool packed : {false, true}) {
                header.descriptor = descriptor;
                Header h = header;
                Bytes row = c.pixels;
                if (packed) {
                    // The packed types lie 8 above the raw ones: 1, 2 and 3 become 9, 10 and 11.
                    // The 0x02 put before the row announces three raw pixels.
                    h.type = static_cast<uint8_t>(h.type + 8);
                    row.insert(row.begin(), 0x02);
                }
                // Both stored rows are the same, so the expected result does not depend on whether
                // the descriptor says top or bottom first.
                const TTargaGraphic image = Load<TTargaGraphic>(h.With({map, row, row}));
                const std::string what = "type " + std::to_string(h.type) + ", " +
                                         std::to_string(c.pixelBits) + " bits, descriptor " +
                                         std::to_string(descriptor);
                EXPECT_EQ(Row(image, 0, 3 * bpp), mirrored) << what;
                EXPECT_EQ(Row(image, 1, 3 * bpp), mirrored) << what;
            }
        }
    }
    // A row of one pixel stays as it is.
    const TTargaGraphic single =
        Load<TTargaGraphic>(Header{.type = 3, .pixelBits = 8, .descriptor = 0x10}.With({{42}}));
    EXPECT_EQ(Row(single, 0, 1), Bytes{42});
}

TEST(TargaReader, PackedRowsReadToTheEndOfAShortStream) {
    // 3 x 2, 24-bit: each row is one run; the file ends 8 bytes after the
    // second row's start, well inside the two row lengths the reader asks for.
    const Bytes file = Header{.type = 10, .width = 3, .height = 2, .descriptor = 0x20}.With(
        {{0x82, 1, 2, 3}, {0x00, 4, 5, 6, 0x81, 7, 8, 9}});
    const TTargaGraphic image = Load<TTargaGraphic>(file);
    EXPECT_EQ(Row(image, 0, 9), (Bytes{1, 2, 3, 1, 2, 3, 1, 2, 3}));
    EXPECT_EQ(Row(image, 1, 9), (Bytes{4, 5, 6, 7, 8, 9, 7, 8, 9}));
}

TEST(TargaReader, DamagedPacketsGiveADefinedImage) {
    // The first row's run claims 4 pixels of a 2-pixel row; the next row still
    // starts at the packet after it.
    const TTargaGraphic cut = Load<TTargaGraphic>(
        Header{.type = 11, .width = 2, .height = 2, .pixelBits = 8, .descriptor = 0x20}.With(
            {{0x83, 7, 0x01, 8, 9}}));
    // 0x83 claims four pixels and only two are kept, but its two bytes are used up. The next row
    // therefore starts at 0x01 and reads 8 and 9; if the surplus pixels spilled over, it would
    // hold sevens.
    EXPECT_EQ(Row(cut, 0, 2), (Bytes{7, 7}));
    EXPECT_EQ(Row(cut, 1, 2), (Bytes{8, 9}));

    // A raw packet that claims far more than the file holds.
    // The file ends long before; later rows decode what the buffer still holds.
    const Bytes truncated = Header{.type = 10, .width = 64, .height = 2, .descriptor = 0x20}.With(
        {{0x7F, 1, 2, 3, 0x00, 4, 5, 6}});
    const TTargaGraphic rest = Load<TTargaGraphic>(truncated);
    // 0x7F announces 128 raw pixels, so the 0x00 further on is pixel data and not a packet header.
    // That is why it appears as the fourth byte of the row.
    EXPECT_EQ(Row(rest, 0, 6), (Bytes{1, 2, 3, 0, 4, 5}));
}

TEST(TargaReader, GreyFilesGetTheGreyRampWhateverTheirColorMapSays) {
    // The colour map fields are ignored: the byte after the header is a pixel.
    const TTargaGraphic image = Load<TTargaGraphic>(
        Header{.mapType = 1, .type = 3, .mapLength = 2, .mapBits = 24, .pixelBits = 8}.With(
            {{77}}));
    ASSERT_EQ(image.Palette().size(), 256u);
    for (int i : {0, 77, 255})
        EXPECT_EQ(image.Palette()[i], (TRGB{uint8_t(i), uint8_t(i), uint8_t(i)}));
    EXPECT_EQ(image.ScanLine(0)[0], 77);
}

TEST(TargaReader, ColorMapEntriesOfEverySize) {
    struct Case {
        uint8_t mapBits;
        Bytes first, last; // the entries as stored
        TRGB firstColor, lastColor;
    };
    // Entries are stored blue first, so 10, 20, 30 becomes red 30, green 20, blue 10, and the
    // fourth byte of a 32-bit entry is dropped. The word 0x801F has blue 31, and 31 shifted up by
    // three is 248; 0x0421 has a 1 in all three colours, which gives 8.
    const std::vector<Case> cases = {
        {24, {10, 20, 30}, {1, 2, 3}, {30, 20, 10}, {3, 2, 1}},
        {32, {10, 20, 30, 99}, {1, 2, 3, 99}, {30, 20, 10}, {3, 2, 1}},
        // x-R5-G5-B5 words, each five bits shifted up by three.
        {16, {0x1F, 0x80}, {0x00, 0x7C}, {0, 0, 248}, {248, 0, 0}},
        {15, {0xE0, 0x03}, {0x21, 0x04}, {0, 248, 0}, {8, 8, 8}},
    };
    for (const Case& c : cases) {
        // 16 entries; the first colour map index does not shift them.
        Bytes map = c.first;
        // Fourteen zero entries between the first and the last make 16, so the last one has index
        // 15.
        for (int i = 1; i < 15; ++i)
            map.insert(map.end(), c.first.size(), 0);
        map.insert(map.end(), c.last.begin(), c.last.end());
        const TTargaGraphic image = Load<TTargaGraphic>(Header{.mapType = 1,
                                                               .type = 1,
                                                               .mapFirst = 5,
                                                               .mapLength = 16,
                                                               .mapBits = c.mapBits,
                                                               .width = 2,
                                                               .pixelBits = 8}
                                                            .With({map, {0, 15}}));
        // The palette has 16 entries and not 21: a first index of 5 neither lengthens it nor moves
        // its colours.
        ASSERT_EQ(image.Palette().size(), 16u) << int(c.mapBits);
        EXPECT_EQ(image.Palette()[0], c.firstColor) << int(c.mapBits);
        EXPECT_EQ(image.Palette()[15], c.lastColor) << int(c.mapBits);
        EXPECT_EQ(Row(image, 0, 2), (Bytes{0, 15}));
    }
}

TEST(TargaReader, ColorMapsBeyond256EntriesAreSkipped) {
    Bytes map;
    for (int i = 0; i < 300; ++i)
        map.insert(map.end(), {uint8_t(i), uint8_t(i), uint8_t(i)});
    // The 300 entries take 900 bytes, which must be passed over although they are not used as the
    // palette. Otherwise the pixel would be the first map byte, 0, and not 42.
    const TTargaGraphic image = Load<TTargaGraphic>(
        Header{.mapType = 1, .type = 1, .mapLength = 300, .mapBits = 24, .pixelBits = 8}.With(
            {map, {42}}));
    EXPECT_EQ(image.Palette().size(), 256u);
    EXPECT_EQ(image.Palette()[255], (TRGB{255, 255, 255}));
    EXPECT_EQ(image.ScanLine(0)[0], 42);
}

TEST(TargaReader, TrueColorFilesKeepTheirColorMapAsPalette) {
    // The map has to be read even though the pixels do not use it, since they start behind it. Its
    // entry 9, 8, 7 is stored blue first and so becomes red 7, green 8, blue 9.
    const TTargaGraphic image =
        Load<TTargaGraphic>(Header{.mapType = 1, .type = 2, .mapLength = 1, .mapBits = 24}.With(
            {{9, 8, 7}, {1, 2, 3}}));
    EXPECT_EQ(image.Palette(), (std::vector<TRGB>{{7, 8, 9}}));
    EXPECT_EQ(Row(image, 0, 3), (Bytes{1, 2, 3}));
}

TEST(TargaReader, ImageIdIsKept) {
    // The ID lies between the header and the pixels, so a wrong length would also shift the row
    // checked below.
    const TTargaGraphic image =
        Load<TTargaGraphic>(Header{.idLength = 3}.With({{'a', 'b', 'c'}, {1, 2, 3}}));
    EXPECT_EQ(image.ImageId(), (Bytes{'a', 'b', 'c'}));
    EXPECT_EQ(Row(image, 0, 3), (Bytes{1, 2, 3}));
}

TEST(TargaReader, ImageTypesWithoutPixelsGiveABlankImageOfTheHeaderSize) {
    // Blank, but only where the file has as many bytes as packets of its pixels would take.
    const TTargaGraphic image =
        Load<TTargaGraphic>(Header{.type = 0, .width = 3, .height = 2}.With({{0, 0}}));
    EXPECT_EQ(image.Width(), 3);
    EXPECT_EQ(image.Height(), 2);
    EXPECT_EQ(Row(image, 1, 9), Bytes(9, 255)) << "a newly sized image is white";
}

TEST(TargaReader, RefusesFilesThatCannotHoldWhatTheyClaim) {
    struct Case {
        std::string name;
        Bytes file;
        std::string message;
    };
    const std::string invalid = kTargaInvalid;
    // The first case needs 2 x 2 x 3 = 12 pixel bytes and has 7. The cases expecting ReadError end
    // inside the header, the ID or the colour map, before any pixels: the last one claims 256 x 3
    // = 768 map bytes and holds three.
    const std::vector<Case> cases = {
        {"raw rows cut short", Header{.width = 2, .height = 2}.With({{1, 2, 3, 4, 5, 6, 7}}),
         test::TruncatedGrid(2, 2)},
        {"raw rows far beyond the file", Header{.width = 60000, .height = 4000}.With({}),
         test::TruncatedGrid(60000, 4000)},
        {"packed rows far beyond the file",
         Header{.type = 10, .width = 60000, .height = 4000}.With({{0xFF, 1, 2, 3}}),
         test::TruncatedGrid(60000, 4000)},
        {"no image data", Header{.type = 0, .width = 3, .height = 2}.With({}),
         test::TruncatedGrid(3, 2)},
        {"pixel size with no layout", Header{.pixelBits = 12}.With({{1, 2}}), invalid},
        {"header cut short", Bytes{0, 0, 2, 0, 0}, msg::ReadError},
        {"image ID cut short", Header{.idLength = 30}.With({{1, 2}}), msg::ReadError},
        {"colour map cut short",
         Header{.mapType = 1, .type = 1, .mapLength = 256, .mapBits = 24, .pixelBits = 8}.With(
             {{1, 2, 3}}),
         msg::ReadError},
    };
    for (const Case& c : cases) {
        // A good image is loaded first for each case, with an ID and pixels of its own. The checks
        // below then prove that a failed load leaves its width, ID and row alone, so the reader
        // may replace them only once the new file has been accepted.
        TTargaGraphic image = Load<TTargaGraphic>(Header{.idLength = 1}.With({{'k'}, {1, 2, 3}}));
        EXPECT_EQ(test::LoadFailure(image, c.file), c.message) << c.name;
        // The image read before is still there.
        EXPECT_EQ(image.Width(), 1) << c.name;
        EXPECT_EQ(image.ImageId(), Bytes{'k'}) << c.name;
        EXPECT_EQ(Row(image, 0, 3), (Bytes{1, 2, 3})) << c.name;
    }
}

TEST(TargaReader, RegisteredForItsThreeExtensions) {
    // The capital spelling checks that the lookup ignores case. Comparing addresses requires the
    // very same class object, not just an equal one.
    for (const char* extension : {"tga", "vda", "icb", "TGA"})
        EXPECT_EQ(FormatRegistry().FindFormat(extension), &TTargaGraphic::ClassInfo()) << extension;
    // vda leads the reader module's entries; tga comes after it and icb later.
    std::vector<std::string> order;
    // Entries of other formats are filtered out by description, so only the relative order of
    // these three counts and formats registered between them do no harm.
    for (const TFormatEntry& e : FormatRegistry().Entries())
        if (e.description == "Truevision images")
            order.push_back(e.extension);
    EXPECT_EQ(order, (std::vector<std::string>{"vda", "tga", "icb"}));
}

} // namespace
} // namespace vantile::GraphicReaders
