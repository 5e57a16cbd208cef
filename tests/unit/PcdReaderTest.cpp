// Reading Photo-CD packs: the PhotoYCC conversion, the chroma shared between
// rows and columns, the pack's orientation, and packs that are not packs.
#include "formats/pcd/PcdGraphic.h"

#include "platform/Errors.h"
#include "platform/Stream.h"
#include "support/LoadFailure.h"
#include "support/ReaderTests.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace vantile::GraphicReaders {
namespace {

using vantile::test::Load;

using Bytes = std::vector<uint8_t>;

constexpr size_t kW = 768;
constexpr size_t kH = 512;
constexpr size_t kData = 196608;
constexpr size_t kRecord = 3 * kW;

// A pack holding only the 768 x 512 image, every pixel luma 0 with neutral
// chroma (C1 156, C2 137) unless a test sets it.
struct Pack {
    Bytes bytes = Bytes(kData + kH / 2 * kRecord, 0);

    explicit Pack(uint8_t orientation = 0) {
        std::memcpy(&bytes[2048], "PCD_IPI", 7);
        bytes[194635] = orientation;
        for (size_t r = 0; r < kH / 2; ++r)
            for (size_t k = 0; k < kW / 2; ++k)
                SetChroma(r, k, 156, 137);
    }
    void SetLuma(size_t x, size_t y, uint8_t value) {
        bytes[kData + y / 2 * kRecord + (y % 2) * kW + x] = value;
    }
    void SetChroma(size_t record, size_t k, uint8_t c1, uint8_t c2) {
        bytes[kData + record * kRecord + 2 * kW + k] = c1;
        bytes[kData + record * kRecord + 2 * kW + kW / 2 + k] = c2;
    }
};

std::array<uint8_t, 3> Bgr(uint8_t y, uint8_t c1, uint8_t c2) {
    std::array<uint8_t, 3> bgr;
    PhotoYccToBgr(y, c1, c2, bgr.data());
    return bgr;
}

std::array<uint8_t, 3> BgrAt(const TBitmap& image, int x, int y) {
    const uint8_t* p = image.ScanLine(y) + x * 3;
    return {p[0], p[1], p[2]};
}

TEST(PcdReader, PhotoYccConversion) {
    struct Case {
        uint8_t y, c1, c2;
        std::array<uint8_t, 3> bgr;
    } cases[] = {
        {0, 156, 137, {0, 0, 0}},         {188, 156, 137, {255, 255, 255}}, // 255.38 rounds down
        {100, 156, 137, {136, 136, 136}},                                   // 135.84
        {100, 166, 137, {158, 132, 136}}, // blue +22.179, green -4.30
        {100, 156, 147, {136, 127, 154}}, // red +18.215, green -9.27
        {255, 255, 255, {255, 194, 255}}, // red and blue limited to 255
        {0, 0, 0, {0, 194, 0}},           // below 0 limited; green 0.93 x 137 + 0.43 x 156
    };
    for (const Case& c : cases)
        EXPECT_EQ(Bgr(c.y, c.c1, c.c2), c.bgr) << int(c.y) << " " << int(c.c1) << " " << int(c.c2);
}

TEST(PcdReader, OrientationTurnsTheImage) {
    // The file pixel in column 5, row 1 is the only bright one.
    struct Case {
        uint8_t orientation;
        int width, height, x, y;
    } cases[] = {
        {0x00, 768, 512, 5, 1}, {0x01, 512, 768, 1, 762}, {0x02, 768, 512, 5, 510},
        {0x03, 512, 768, 1, 5}, {0x04, 768, 512, 5, 1},   {0xFE, 768, 512, 5, 510},
    };
    for (const Case& c : cases) {
        Pack pack(c.orientation);
        pack.SetLuma(5, 1, 188);
        const TPCDGraphic image = Load<TPCDGraphic>(pack.bytes);
        SCOPED_TRACE(int(c.orientation));
        ASSERT_EQ(image.Width(), c.width);
        ASSERT_EQ(image.Height(), c.height);
        EXPECT_EQ(image.PixelFormat(), TPixelFormat::pf24bit);
        EXPECT_EQ(BgrAt(image, c.x, c.y), (std::array<uint8_t, 3>{255, 255, 255}));
        EXPECT_EQ(BgrAt(image, 0, 0), (std::array<uint8_t, 3>{0, 0, 0}));
    }
}

TEST(PcdReader, ChromaIsSharedBetweenColumnsAndRows) {
    Pack pack;
    for (size_t x = 0; x < 4; ++x)
        for (size_t y = 0; y < 4; ++y)
            pack.SetLuma(x, y, 100);
    // Record 0: C2 of 147 then 157; record 1: C2 of 137 (neutral) then 167.
    pack.SetChroma(0, 0, 156, 147);
    pack.SetChroma(0, 1, 156, 157);
    pack.SetChroma(1, 1, 156, 167);
    const TPCDGraphic image = Load<TPCDGraphic>(pack.bytes);
    EXPECT_EQ(BgrAt(image, 0, 0), Bgr(100, 156, 147));
    EXPECT_EQ(BgrAt(image, 1, 0), Bgr(100, 156, 152)); // (147 + 157) / 2
    EXPECT_EQ(BgrAt(image, 0, 1), Bgr(100, 156, 142)); // (147 + 137) / 2
    EXPECT_EQ(BgrAt(image, 1, 1), Bgr(100, 156, (147 + 157 + 137 + 167) / 4));
    EXPECT_EQ(BgrAt(image, 2, 1), Bgr(100, 156, 162)); // (157 + 167) / 2
    // The second record's own rows take its chroma, not the first record's.
    EXPECT_EQ(BgrAt(image, 2, 2), Bgr(100, 156, 167));
}

TEST(PcdReader, TheLastPairRepeatsItsOwnChroma) {
    Pack pack;
    for (size_t y : {kH - 2, kH - 1})
        pack.SetLuma(0, y, 100);
    pack.SetChroma(kH / 2 - 1, 0, 200, 60);
    const TPCDGraphic image = Load<TPCDGraphic>(pack.bytes);
    EXPECT_EQ(BgrAt(image, 0, kH - 1), BgrAt(image, 0, kH - 2));
    EXPECT_EQ(BgrAt(image, 0, kH - 1), Bgr(100, 200, 60));
}

TEST(PcdReader, OffsetsCountFromWhereLoadingStarts) {
    Pack pack;
    pack.SetLuma(0, 0, 188);
    TMemoryStream stream;
    stream.WriteBuffer(Bytes(100, 0xAA));
    stream.WriteBuffer(pack.bytes);
    stream.SetPosition(100);
    TPCDGraphic image;
    image.LoadFromStream(stream);
    EXPECT_EQ(BgrAt(image, 0, 0), (std::array<uint8_t, 3>{255, 255, 255}));
}

// The message a load fails with; a failed load leaves the image empty.
std::string LoadError(const Bytes& bytes, uint8_t resolution = 2) {
    TPCDGraphic image;
    image.Resolution = resolution;
    const std::string message = test::LoadFailure(image, bytes);
    EXPECT_TRUE(image.Empty());
    return message;
}

TEST(PcdReader, RefusesWhatIsNotAWholePack) {
    Pack wrongSignature;
    wrongSignature.bytes[2048 + 6] = 'X';
    Bytes truncated = Pack().bytes;
    truncated.resize(truncated.size() - 1);
    EXPECT_EQ(LoadError(wrongSignature.bytes), kPcdBadFormat);
    EXPECT_EQ(LoadError(truncated), test::TruncatedGrid(768, 512));
    EXPECT_EQ(LoadError(Bytes(2050, 0)), msg::ReadError); // ends inside the signature
    EXPECT_EQ(LoadError(Pack().bytes, 3), kPcdBadResolution);
}

TEST(PcdReader, ResolutionZeroReadsTheSmallestImage) {
    TMemoryStream stream(Pack().bytes);
    TPCDGraphic image;
    image.Resolution = 0;
    image.LoadFromStream(stream);
    EXPECT_EQ(image.Width(), 192);
    EXPECT_EQ(image.Height(), 128);
}

} // namespace
} // namespace vantile::GraphicReaders
