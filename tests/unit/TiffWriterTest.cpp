// The TIFF writer: both fixed layouts byte for byte, the size limits, failing
// writes, and the files read back by an independent decoder.
#include "formats/tiff/TiffWriter.h"

#include "WriterTestSupport.h"
#include "image/Bitmap.h"
#include "image/PixelRows.h"
#include "platform/ByteOrder.h"
#include "platform/Errors.h"
#include "platform/Stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

namespace vantile::Bmp2Tiff {
namespace {

using Bytes = std::vector<uint8_t>;
using testing_support::TempFile;
using testing_support::TFullStream;

struct Entry {
    uint16_t tag, type;
    uint32_t count, value;
};

// The directory the header points at.
std::vector<Entry> Directory(const Bytes& file) {
    const uint32_t at = U32LE(file, 4);
    std::vector<Entry> entries;
    for (uint16_t i = 0; i < U16LE(file, at); ++i) {
        const size_t e = at + 2 + 12 * size_t(i);
        entries.push_back(
            {U16LE(file, e), U16LE(file, e + 2), U32LE(file, e + 4), U32LE(file, e + 8)});
    }
    return entries;
}

uint32_t ValueOf(const Bytes& file, uint16_t tag) {
    for (const Entry& e : Directory(file))
        if (e.tag == tag)
            return e.value;
    ADD_FAILURE() << "no tag " << tag;
    return 0;
}

Bytes Write(const TBitmap& image) {
    TMemoryStream stream;
    WriteTiffStream(stream, image);
    return stream.Data();
}

TBitmap MakeImage(TPixelFormat format, int width, int height, uint32_t seed = 3) {
    TBitmap image;
    image.SetPixelFormat(format);
    if (IsIndexed(format)) {
        std::vector<TRGB> palette(size_t{1} << BitsPerPixelOf(format));
        for (size_t i = 0; i < palette.size(); ++i)
            palette[i] = TRGB{uint8_t(i * 5), uint8_t(255 - i * 3), uint8_t(i * 11 + 1)};
        image.SetPalette(palette);
    }
    image.SetSize(width, height);
    std::mt19937 random(seed);
    for (uint8_t& b : image.Bits())
        b = static_cast<uint8_t>(random());
    return image;
}

TEST(TiffWriter, EightBitThreeByTwoIsByteExact) {
    TBitmap image = MakeImage(TPixelFormat::pf8bit, 3, 2);
    std::vector<TRGB> palette(256);
    for (int i = 0; i < 256; ++i)
        palette[i] = TRGB{uint8_t(i), uint8_t(255 - i), uint8_t(i ^ 0x55)};
    image.SetPalette(palette);
    const Bytes rows = {1, 2, 3, 250, 251, 252};
    std::copy_n(rows.begin(), 3, image.ScanLine(0));
    std::copy_n(rows.begin() + 3, 3, image.ScanLine(1));

    Bytes expected = {'I', 'I'};
    AppendU16LE(expected, 42);
    AppendU32LE(expected, 1576);
    for (int i = 0; i < 256; ++i)
        AppendU16LE(expected, uint32_t(i) << 8);
    for (int i = 0; i < 256; ++i)
        AppendU16LE(expected, uint32_t(255 - i) << 8);
    for (int i = 0; i < 256; ++i)
        AppendU16LE(expected, uint32_t(i ^ 0x55) << 8);
    ASSERT_EQ(expected.size(), 1544u);
    for (uint32_t v : {877, 10, 877, 10})
        AppendU32LE(expected, v);
    for (char c : std::string("Mezzan art"))
        expected.push_back(uint8_t(c));
    ASSERT_EQ(expected.size(), 1570u);
    expected.insert(expected.end(), rows.begin(), rows.end());
    AppendU16LE(expected, 15);
    const Entry directory[] = {
        {254, 4, 1, 0},    {256, 3, 1, 3},    {257, 3, 1, 2}, {258, 3, 1, 8},     {259, 3, 1, 1},
        {262, 3, 1, 3},    {273, 4, 1, 1570}, {277, 3, 1, 1}, {278, 4, 1, 2},     {279, 4, 1, 6},
        {282, 5, 1, 1544}, {283, 5, 1, 1552}, {296, 3, 1, 2}, {305, 2, 10, 1560}, {320, 3, 768, 8},
    };
    for (const Entry& e : directory) {
        AppendU16LE(expected, e.tag);
        AppendU16LE(expected, e.type);
        AppendU32LE(expected, e.count);
        AppendU32LE(expected, e.value);
    }
    AppendU32LE(expected, 0);

    const Bytes file = Write(image);
    EXPECT_EQ(file.size(), 1762u);
    EXPECT_EQ(file, expected);
}

TEST(TiffWriter, RgbLayoutIsByteExact) {
    TBitmap image = MakeImage(TPixelFormat::pf24bit, 1, 1);
    std::copy_n(Bytes{3, 2, 1}.begin(), 3, image.ScanLine(0)); // blue, green, red
    Bytes expected = {'I', 'I', 42, 0, 43, 0, 0, 0};
    for (uint32_t v : {877, 10, 877, 10})
        AppendU32LE(expected, v);
    for (int i = 0; i < 3; ++i)
        AppendU16LE(expected, 8);
    for (char c : std::string("Mezzan art"))
        expected.push_back(uint8_t(c));
    expected.insert(expected.end(), {1, 2, 3});
    AppendU16LE(expected, 15);
    const Entry directory[] = {
        {254, 4, 1, 0}, {256, 3, 1, 1},  {257, 3, 1, 1}, {258, 3, 3, 24}, {259, 3, 1, 1},
        {262, 3, 1, 2}, {273, 4, 1, 40}, {277, 3, 1, 3}, {278, 4, 1, 1},  {279, 4, 1, 3},
        {282, 5, 1, 8}, {283, 5, 1, 16}, {284, 3, 1, 1}, {296, 3, 1, 2},  {305, 2, 10, 30},
    };
    for (const Entry& e : directory) {
        AppendU16LE(expected, e.tag);
        AppendU16LE(expected, e.type);
        AppendU32LE(expected, e.count);
        AppendU32LE(expected, e.value);
    }
    AppendU32LE(expected, 0);
    EXPECT_EQ(Write(image), expected) << "the directory at the odd offset 43";
}

TEST(TiffWriter, FourBitRowsAreCutToWholeGroupsOfFour) {
    const TBitmap image = MakeImage(TPixelFormat::pf4bit, 5, 3);
    const Bytes file = Write(image);
    EXPECT_EQ(ValueOf(file, 256), 4u);
    EXPECT_EQ(ValueOf(file, 258), 4u);
    EXPECT_EQ(ValueOf(file, 279), 6u) << "2 bytes a row";
    EXPECT_EQ(ValueOf(file, 320), 8u);
    const uint32_t strip = ValueOf(file, 273);
    EXPECT_EQ(strip, 130u);
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(Bytes(file.begin() + strip + 2 * y, file.begin() + strip + 2 * y + 2),
                  Bytes(image.ScanLine(y), image.ScanLine(y) + 2));
}

TEST(TiffWriter, ColorMapValuesAreComponentsTimes256) {
    TBitmap image = MakeImage(TPixelFormat::pf8bit, 1, 1);
    std::vector<TRGB> palette(3);
    palette[2] = TRGB{255, 0, 128};
    image.SetPalette(palette);
    const Bytes file = Write(image);
    EXPECT_EQ(U16LE(file, 8 + 2 * 2), 65280);
    EXPECT_EQ(U16LE(file, 8 + 512 + 2 * 2), 0);
    EXPECT_EQ(U16LE(file, 8 + 1024 + 2 * 2), 32768);
    EXPECT_EQ(U16LE(file, 8 + 2 * 200), 0) << "entries the palette lacks are black";
}

TEST(TiffWriter, ThirtyTwoBitPixelsLoseTheirFourthByte) {
    TBitmap image = MakeImage(TPixelFormat::pf32bit, 2, 1);
    std::copy_n(Bytes{1, 2, 3, 4, 5, 6, 7, 8}.begin(), 8, image.ScanLine(0));
    const Bytes file = Write(image);
    EXPECT_EQ(Bytes(file.begin() + 40, file.begin() + 46), (Bytes{3, 2, 1, 7, 6, 5}));
    EXPECT_EQ(ValueOf(file, 279), 6u);
}

TEST(TiffWriter, WritesNothingForOneBitOrEmptyImages) {
    EXPECT_TRUE(Write(MakeImage(TPixelFormat::pf1bit, 9, 2)).empty());
    EXPECT_TRUE(Write(TBitmap()).empty());
}

TEST(TiffWriter, RefusesSidesTheDirectoryCannotHold) {
    for (const auto& [width, height] : {std::pair{65536, 1}, std::pair{1, 65536}}) {
        TMemoryStream stream;
        try {
            WriteTiffStream(stream, MakeImage(TPixelFormat::pf8bit, width, height));
            ADD_FAILURE() << width << " x " << height << " written";
        } catch (const EInvalidGraphic& e) {
            EXPECT_EQ(e.Message(), FormatMessage(kTiffTooLarge, width, height));
        }
        EXPECT_EQ(stream.Size(), 0);
    }
    EXPECT_EQ(Write(MakeImage(TPixelFormat::pf8bit, 65535, 1)).size(), 65535u + 1762 - 6);
}

TEST(TiffWriter, AFailedWriteRaisesTheWriteError) {
    for (size_t capacity : {size_t{4}, size_t{1000}, size_t{1565}, size_t{1600}}) {
        TFullStream stream(capacity);
        try {
            WriteTiffStream(stream, MakeImage(TPixelFormat::pf8bit, 3, 2));
            ADD_FAILURE() << "wrote " << capacity << " of 1762 bytes without an error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), msg::WriteError);
        }
    }
}

TEST(TiffWriter, SaveTiffFileCreatesOrReplacesTheFile) {
    TempFile file("writer.tif");
    TMemoryStream(Bytes(5000, 1)).SaveToFile(file.Path());
    SaveTiffFile(file.Path(), MakeImage(TPixelFormat::pf8bit, 3, 2));
    EXPECT_EQ(std::filesystem::file_size(file.Path()), 1762u);
    SaveTiffFile(file.Path(), MakeImage(TPixelFormat::pf1bit, 3, 2));
    EXPECT_EQ(std::filesystem::file_size(file.Path()), 0u) << "a 1-bit image leaves an empty file";

    const auto missing =
        std::filesystem::temp_directory_path() / "vantile-no-such-folder" / "a.tif";
    try {
        SaveTiffFile(missing, MakeImage(TPixelFormat::pf8bit, 3, 2));
        ADD_FAILURE() << "created a file in a missing folder";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Impossible de créer le fichier " + missing.string());
    }
}

TEST(TiffWriter, FilesOpenInAnIndependentDecoder) {
    if (!testing_support::PillowAvailable())
        GTEST_SKIP() << "Pillow for /usr/bin/python3 (python3-pil) is not installed";
    // 15- and 16-bit images are widened to the red-green-blue layout.
    for (TPixelFormat format :
         {TPixelFormat::pf4bit, TPixelFormat::pf8bit, TPixelFormat::pf15bit, TPixelFormat::pf16bit,
          TPixelFormat::pf24bit, TPixelFormat::pf32bit, TPixelFormat::pfDevice}) {
        const TBitmap image = MakeImage(format, 36, 13);
        TempFile file("writer.tif");
        SaveTiffFile(file.Path(), image);
        const auto decoded = testing_support::DecodeWithPillow(file.Path());
        SCOPED_TRACE(testing::Message() << BitsPerPixelOf(format) << " bits");
        ASSERT_TRUE(decoded.error.empty()) << decoded.error;
        ASSERT_EQ(decoded.width, 36);
        ASSERT_EQ(decoded.height, 13);
        Bytes bgr(36 * 3);
        int differing = 0;
        for (int y = 0; y < 13; ++y) {
            ReadRowBGR(image, y, 0, 36, bgr.data());
            for (int x = 0; x < 36; ++x) {
                const uint8_t* got = decoded.At(x, y);
                differing += got[0] != bgr[3 * x + 2] || got[1] != bgr[3 * x + 1] ||
                             got[2] != bgr[3 * x] || got[3] != 255;
            }
        }
        EXPECT_EQ(differing, 0);
    }
}

} // namespace
} // namespace vantile::Bmp2Tiff
