// Reading old-style Autodesk cel and picture files: the 6-bit palette, rows
// without padding, files that end early, and newer layouts that are refused.
#include "formats/autodesk/AutodeskGraphic.h"

#include "platform/Errors.h"
#include "platform/Stream.h"
#include "support/LoadFailure.h"
#include "support/ReaderTests.h"

#include <gtest/gtest.h>

#include <vector>

namespace vantile::GraphicReaders {
namespace {

using vantile::test::Load;

using Bytes = std::vector<uint8_t>;

// Header and palette (entry i is (i mod 64, 63, 0)), then pixel i of the grid is i mod 251.
Bytes Cel(uint16_t width, uint16_t height) {
    Bytes b(32, 0);
    b[0] = 0x19;
    b[1] = 0x91;
    b[2] = uint8_t(width);
    b[3] = uint8_t(width >> 8);
    b[4] = uint8_t(height);
    b[5] = uint8_t(height >> 8);
    for (int i = 0; i < 256; ++i)
        b.insert(b.end(), {uint8_t(i % 64), 63, 0});
    for (size_t i = 0; i < size_t{width} * height; ++i)
        b.push_back(uint8_t(i % 251));
    return b;
}

TEST(AutodeskReader, SixBitPaletteAndUnpaddedRows) {
    Bytes file = Cel(5, 3);
    file[32 + 3 * 7] = 63;
    file[32 + 3 * 7 + 1] = 0;
    file[32 + 3 * 7 + 2] = 32;
    const TAutodeskGraphic image = Load<TAutodeskGraphic>(file);
    ASSERT_EQ(image.Width(), 5);
    ASSERT_EQ(image.Height(), 3);
    EXPECT_EQ(image.PixelFormat(), TPixelFormat::pf8bit);
    ASSERT_EQ(image.Palette().size(), 256u);
    EXPECT_EQ(image.Palette()[7], (TRGB{252, 0, 128}));
    EXPECT_EQ(image.Palette()[1], (TRGB{4, 252, 0}));
    // Row y starts at pixel 5 y of the file: no padding between rows.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(image.ScanLine(y)[x], 5 * y + x) << x << "," << y;
}

TEST(AutodeskReader, AFullSizeFileLoadsCompletely) {
    const TAutodeskGraphic image = Load<TAutodeskGraphic>(Cel(320, 200));
    ASSERT_EQ(image.Width(), 320);
    ASSERT_EQ(image.Height(), 200);
    EXPECT_EQ(image.ScanLine(199)[319], (320 * 200 - 1) % 251);
}

TEST(AutodeskReader, AFileThatEndsBeforeItsLastRowIsRefused) {
    // Ending in the palette or inside the last row: the rows are stored as they
    // are, so the file cannot hold the image it declares.
    Bytes inPalette = Cel(4, 2);
    inPalette.resize(32 + 3 * 100);
    Bytes inRows = Cel(4, 2);
    inRows.resize(inRows.size() - 2);
    for (const Bytes& file : {inPalette, inRows}) {
        TAutodeskGraphic image = Load<TAutodeskGraphic>(Cel(3, 1));
        EXPECT_EQ(test::LoadFailure(image, file), test::TruncatedGrid(4, 2));
        EXPECT_EQ(image.Width(), 3) << "the image read before is still there";
    }
}

TEST(AutodeskReader, RefusesNewerLayouts) {
    for (const Bytes& file :
         {Bytes{0x91, 0x19, 4, 0, 2, 0}, Bytes{0x53, 0x80}, Bytes{0x19}, Bytes{}}) {
        TAutodeskGraphic image;
        EXPECT_EQ(test::LoadFailure(image, file), kAutodeskNotOldStyle);
        EXPECT_TRUE(image.Empty());
    }
}

} // namespace
} // namespace vantile::GraphicReaders
