// Reading Wavefront RLA files: row order from the active window, the row
// offset table, channel packets, the matte, and damaged files.
#include "formats/rla/RlaGraphic.h"

#include "platform/Errors.h"
#include "platform/Stream.h"
#include "support/LoadFailure.h"
#include "support/ReaderTests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vantile::GraphicReaders {
namespace {

using vantile::test::Load;

using Bytes = std::vector<uint8_t>;

// Stores the high byte first over bytes that must already exist. A negative value keeps its two's
// complement form: -1 becomes 0xFF 0xFF.
void Put16(Bytes& b, size_t at, int value) {
    b[at] = uint8_t(value >> 8);
    b[at + 1] = uint8_t(value);
}

void Append16(Bytes& b, size_t value) {
    b.push_back(uint8_t(value >> 8));
    b.push_back(uint8_t(value));
}

// A file built from its stored rows, each a list of packed channels.
struct Rla {
    // The window edges are inclusive, so the zeros describe a single pixel.
    int left = 0, right = 0, bottom = 0, top = 0;
    int colorChannels = 3;
    int matteChannels = 0;
    // Indexed by stored row, then channel: red, green, blue and then the matte. Build does not
    // compare this with the counts above, which lets a test make them disagree.
    std::vector<std::vector<Bytes>> rows = {};

    // Lays out a 740-byte header, a table of one 4-byte offset per row, and then the rows, each
    // channel preceded by its 2-byte length.
    Bytes Build() const {
        Bytes b(740, 0);
        Put16(b, 8, left);
        Put16(b, 10, right);
        Put16(b, 12, bottom);
        Put16(b, 14, top);
        Put16(b, 20, colorChannels);
        Put16(b, 22, matteChannels);
        Put16(b, 660, 8); // channel bits
        // Offsets count from the start of the file, so the first row lies just past the table.
        // ThreeRows gives 740 + 12 = 752, and with 12 bytes a row the next ones are 764 and 776.
        size_t at = b.size() + 4 * rows.size();
        for (const auto& row : rows) {
            for (int shift : {24, 16, 8, 0})
                b.push_back(uint8_t(at >> shift));
            for (const Bytes& channel : row)
                at += 2 + channel.size();
        }
        for (const auto& row : rows)
            for (const Bytes& channel : row) {
                Append16(b, channel.size());
                b.insert(b.end(), channel.begin(), channel.end());
            }
        return b;
    }
};

// A literal packet of the given bytes (128 at most).
Bytes Literal(const Bytes& bytes) {
    // The count byte is minus the length: two bytes give 254, or 0xFE. The list must not be empty,
    // since a count of 0 belongs to the run packets.
    Bytes b(1 + bytes.size(), uint8_t(256 - bytes.size()));
    std::copy(bytes.begin(), bytes.end(), b.begin() + 1);
    return b;
}

// Returns the bytes in memory order: blue, green, red, and the matte last in a 32-bit image.
Bytes Pixel(const TBitmap& image, int x, int y) {
    const size_t n = image.PixelFormat() == TPixelFormat::pf32bit ? 4 : 3;
    const uint8_t* p = image.ScanLine(y) + size_t(x) * n;
    return Bytes(p, p + n);
}

// Three 1-pixel rows whose red value is the stored row number.
Rla ThreeRows(int bottom, int top) {
    Rla f{.bottom = bottom, .top = top};
    for (uint8_t k = 0; k < 3; ++k)
        f.rows.push_back({Literal({k}), Literal({0}), Literal({0})});
    return f;
}

TEST(RlaReader, TheActiveWindowGivesSizeAndRowOrder) {
    struct Case {
        int bottom, top;
        uint8_t firstRowRed, lastRowRed;
    } cases[] = {{0, 2, 2, 0}, {2, 0, 0, 2}, {-1, 1, 2, 0}};
    for (const Case& c : cases) {
        const TRLAGraphic image = Load<TRLAGraphic>(ThreeRows(c.bottom, c.top).Build());
        SCOPED_TRACE(c.bottom);
        ASSERT_EQ(image.Width(), 1);
        ASSERT_EQ(image.Height(), 3);
        EXPECT_EQ(image.PixelFormat(), TPixelFormat::pf24bit);
        EXPECT_EQ(Pixel(image, 0, 0)[2], c.firstRowRed);
        EXPECT_EQ(Pixel(image, 0, 2)[2], c.lastRowRed);
    }
    // The window's left and right give the width: 640 pixels in five runs of 128.
    Rla wide{.left = 10, .right = 649, .bottom = 0, .top = 0};
    Bytes runs;
    for (int i = 0; i < 5; ++i) {
        // A run's count byte is one less than its length, so 0x7F repeats the next byte 128 times.
        runs.push_back(0x7F);
        runs.push_back(0x40);
    }
    wide.rows = {{runs, runs, runs}};
    EXPECT_EQ(Load<TRLAGraphic>(wide.Build()).Width(), 640);
}

TEST(RlaReader, ChannelPacketsRunAndCopy) {
    Rla f{.right = 4};
    // Red is a run of three 0x7F, then 0xFE (-2) copying the two bytes after it. That fills the
    // five pixels, as do the runs of five in green and blue.
    f.rows = {{{0x02, 0x7F, 0xFE, 0x01, 0x02}, {0x04, 0x10}, {0x04, 0x20}}};
    const TRLAGraphic image = Load<TRLAGraphic>(f.Build());
    const Bytes reds = {0x7F, 0x7F, 0x7F, 0x01, 0x02};
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(Pixel(image, x, 0), (Bytes{0x20, 0x10, reds[size_t(x)]})) << x;
}

TEST(RlaReader, AMatteBecomesTheFourthByte) {
    Rla f{.right = 1, .matteChannels = 1};
    // Channels are stored one after another and woven together by the reader, so pixel 0 takes the
    // first byte of each list.
    f.rows = {{Literal({1, 2}), Literal({3, 4}), Literal({5, 6}), Literal({0x80, 0xFF})}};
    const TRLAGraphic image = Load<TRLAGraphic>(f.Build());
    EXPECT_EQ(image.PixelFormat(), TPixelFormat::pf32bit);
    EXPECT_EQ(Pixel(image, 0, 0), (Bytes{5, 3, 1, 0x80}));
    EXPECT_EQ(Pixel(image, 1, 0), (Bytes{6, 4, 2, 0xFF}));
}

TEST(RlaReader, FourColorChannelsWithoutMatteReadThree) {
    // The matte count stays 0, so the fourth channel must not turn the image into a 32-bit one.
    Rla f{.colorChannels = 4};
    f.rows = {{Literal({1}), Literal({2}), Literal({3}), Literal({4})}};
    const TRLAGraphic image = Load<TRLAGraphic>(f.Build());
    EXPECT_EQ(image.PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_EQ(Pixel(image, 0, 0), (Bytes{3, 2, 1}));
}

TEST(RlaReader, OversizedChannelsStayWithinTheRow) {
    // A red channel longer than twice the width and packets that overrun it:
    // the row keeps its width and the next channel is still found.
    Rla f{.right = 1};
    // The first packet alone asks for 128 pixels in a row of two. The next channel has to be found
    // from the stored length of 10, not from where unpacking stopped.
    Bytes red = {0x7F, 9};
    red.resize(10, 0x7F);
    f.rows = {{red, {0x05, 7}, Literal({8})}};
    const TRLAGraphic image = Load<TRLAGraphic>(f.Build());
    EXPECT_EQ(Pixel(image, 0, 0), (Bytes{8, 7, 9}));
    // Pixels a short channel does not reach are black.
    EXPECT_EQ(Pixel(image, 1, 0), (Bytes{0, 7, 9}));
}

TEST(RlaReader, RefusesFilesThatAreNotRgbOrCutShort) {
    Rla twoChannels = ThreeRows(0, 2);
    twoChannels.colorChannels = 2;
    Bytes cutShort = ThreeRows(0, 2).Build();
    // The missing byte is the last data byte of the last row's blue channel.
    cutShort.resize(cutShort.size() - 1);
    Bytes offsetOutside = ThreeRows(0, 2).Build();
    const Bytes whole = ThreeRows(0, 2).Build();
    // Ten of the table's twelve bytes remain, so the third offset is incomplete.
    const Bytes offsetTableCut(whole.begin(), whole.begin() + 750);
    // This is the high byte of the first row's offset: 752 becomes 0x7F0002F0, far past the end of
    // a 788-byte file.
    offsetOutside[740] = 0x7F;
    struct Case {
        const char* name;
        Bytes bytes;
        std::string message;
    } cases[] = {
        {"two channels", twoChannels.Build(), kRlaNotRgb},
        {"header", Bytes(739, 0), msg::ReadError},
        {"last row", cutShort, msg::ReadError},
        {"offset beyond the end", offsetOutside, msg::ReadError},
        {"offset table", offsetTableCut, test::TruncatedGrid(1, 3)},
    };
    for (const Case& c : cases) {
        TRLAGraphic image;
        EXPECT_EQ(test::LoadFailure(image, c.bytes), c.message) << c.name;
        // A failed load must not leave a partly read image behind.
        EXPECT_TRUE(image.Empty()) << c.name;
    }
}

} // namespace
} // namespace vantile::GraphicReaders
