// Reading SGI files: channel layouts, row order, run-length tables, 16-bit
// samples, and damaged tables that must not reach outside the row buffers.
#include "formats/sgi/SgiGraphic.h"

#include "platform/Errors.h"
#include "platform/Stream.h"
#include "support/LoadFailure.h"
#include "support/ReaderTests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantile::GraphicReaders {
namespace {

using vantile::test::Load;
using vantile::test::Row;

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v >> 8);
    b[at + 1] = uint8_t(v);
}

void Put32(Bytes& b, size_t at, uint32_t v) {
    Put16(b, at, v >> 16);
    Put16(b, at + 2, v);
}

Bytes Header(uint8_t storage, uint8_t bytesPerSample, uint16_t width, uint16_t height,
             uint16_t channels, uint16_t dimension = 3) {
    Bytes b(512, 0);
    Put16(b, 0, 474);
    b[2] = storage;
    b[3] = bytesPerSample;
    Put16(b, 4, dimension);
    Put16(b, 6, width);
    Put16(b, 8, height);
    Put16(b, 10, channels);
    return b;
}

// A run-length file whose rows are the given packed streams, stored in the
// order given by storeOrder (indices into rows), with the tables pointing at them.
Bytes PackedFile(Bytes header, const std::vector<Bytes>& rows, const std::vector<size_t>& order) {
    const size_t tableBytes = rows.size() * 4;
    header.resize(512 + 2 * tableBytes, 0);
    for (size_t i : order) {
        Put32(header, 512 + 4 * i, static_cast<uint32_t>(header.size()));
        Put32(header, 512 + tableBytes + 4 * i, static_cast<uint32_t>(rows[i].size()));
        header.insert(header.end(), rows[i].begin(), rows[i].end());
    }
    return header;
}

Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(SgiReader, RgbPlanesBecomeBgrPixelsBottomRowFirst) {
    // One pixel wide, two rows: red plane 1 (bottom), 2; green 3, 4; blue 5, 6.
    const TSGIGraphic image = Load<TSGIGraphic>(Concat(Header(0, 1, 1, 2, 3), {1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(image.PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_EQ(Row(image, 1, 3), (Bytes{5, 3, 1}));
    EXPECT_EQ(Row(image, 0, 3), (Bytes{6, 4, 2}));
}

TEST(SgiReader, ChannelCountAloneDecidesTheLayout) {
    struct Case {
        std::string name;
        uint16_t channels;
        uint16_t dimension;
        TPixelFormat format;
        Bytes row;
    };
    const Bytes samples = {10, 20, 30, 40};
    const std::vector<Case> cases = {
        {"grey and alpha: channel 0 only", 2, 3, TPixelFormat::pf8bit, {10}},
        {"one channel, dimension 1", 1, 1, TPixelFormat::pf8bit, {10}},
        {"RGB, dimension 2", 3, 2, TPixelFormat::pf24bit, {30, 20, 10}},
        {"RGBA", 4, 3, TPixelFormat::pf32bit, {30, 20, 10, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TSGIGraphic image =
            Load<TSGIGraphic>(Concat(Header(0, 1, 1, 1, c.channels, c.dimension), samples));
        EXPECT_EQ(image.PixelFormat(), c.format);
        EXPECT_EQ(Row(image, 0, c.row.size()), c.row);
        if (c.format == TPixelFormat::pf8bit) {
            EXPECT_EQ(image.Palette()[77], (TRGB{77, 77, 77}));
        }
    }
}

TEST(SgiReader, PackedRowsComeFromTheirOwnTableEntries) {
    // RGBA, 2 x 1; each channel row a literal packet of two bytes, stored backwards.
    const std::vector<Bytes> rows = {
        {0x82, 1, 2, 0}, {0x82, 3, 4, 0}, {0x82, 5, 6, 0}, {0x02, 7, 0}};
    const TSGIGraphic image =
        Load<TSGIGraphic>(PackedFile(Header(1, 1, 2, 1, 4), rows, {3, 2, 1, 0}));
    EXPECT_EQ(Row(image, 0, 8), (Bytes{5, 3, 1, 7, 6, 4, 2, 7}));
}

TEST(SgiReader, SixteenBitSamplesKeepTheirHighByteWhetherPackedOrNot) {
    // One grey row of two samples 0x1234, 0xABCD.
    const TSGIGraphic raw =
        Load<TSGIGraphic>(Concat(Header(0, 2, 2, 1, 1), {0x12, 0x34, 0xAB, 0xCD}));
    const TSGIGraphic packed = Load<TSGIGraphic>(
        PackedFile(Header(1, 2, 2, 1, 1), {{0x00, 0x82, 0x12, 0x34, 0xAB, 0xCD, 0x00, 0x00}}, {0}));
    EXPECT_EQ(Row(raw, 0, 2), (Bytes{0x12, 0xAB}));
    EXPECT_EQ(Row(packed, 0, 2), Row(raw, 0, 2));
}

TEST(SgiReader, DamagedOrShortDataStayInsideTheRows) {
    struct Case {
        std::string name;
        Bytes file;
        Bytes row0; // of a 2-pixel grey image
    };
    Bytes longEntry = PackedFile(Header(1, 1, 2, 1, 1), {{0x82, 1, 2, 0}}, {0});
    Put32(longEntry, 516, 0xFFFFFFFF); // row length far beyond the packed-row buffer
    Bytes farStart = PackedFile(Header(1, 1, 2, 1, 1), {{0x82, 1, 2, 0}}, {0});
    Put32(farStart, 512, 0x7FFFFFFF); // row start beyond the end of the file
    const std::vector<Case> cases = {
        {"a run longer than the row",
         PackedFile(Header(1, 1, 2, 1, 1), {{0x7F, 9, 0}}, {0}),
         {9, 9}},
        {"a row length beyond the buffer", longEntry, {1, 2}},
        {"a row start beyond the file", farStart, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TSGIGraphic image = Load<TSGIGraphic>(c.file);
        EXPECT_EQ(Row(image, 0, 2), c.row0);
    }
}

TEST(SgiReader, RefusesAWrongMagicNumber) {
    Bytes file = Header(0, 1, 1, 1, 1);
    file[1] = 0;
    for (const Bytes& f : {file, Bytes(3, 1)}) {
        EXPECT_EQ(test::LoadFailure<TSGIGraphic>(f), kSgiInvalid);
    }
}

} // namespace
} // namespace vantile::GraphicReaders
