// The description text and the image-info record behind it: the exact texts,
// the pixel count, and what the record holds after a file that is not
// described.
#include "ProbeFixtures.h"

#include "formats/jpeg/JpegImage.h"
#include "image/Bitmap.h"
#include "info/ImageInfo.h"

#include <gtest/gtest.h>

using namespace vantile;
using namespace vantile::probe_fixtures;

namespace {

class ImageDescription : public testing::Test {
protected:
    std::string Describe(const std::string& name, const Bytes& bytes) {
        return DescribeImageFile(WriteFile(dir_, name, bytes.data));
    }
    test::TempDir dir_{"vantile-describe"};
};

// A small real JPEG whose frame header is then made to claim another size.
std::vector<uint8_t> JpegClaiming(unsigned width, unsigned height) {
    TJPEGImage jpeg;
    jpeg.Assign(TBitmap(8, 8, TPixelFormat::pf24bit));
    jpeg.Compress();
    std::vector<uint8_t> bytes(jpeg.Data().begin(), jpeg.Data().end());
    for (size_t i = 0; i + 8 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {
            bytes[i + 5] = static_cast<uint8_t>(height >> 8);
            bytes[i + 6] = static_cast<uint8_t>(height);
            bytes[i + 7] = static_cast<uint8_t>(width >> 8);
            bytes[i + 8] = static_cast<uint8_t>(width);
            return bytes;
        }
    ADD_FAILURE() << "no frame header in the encoded JPEG";
    return bytes;
}

} // namespace

TEST_F(ImageDescription, ExactTextsWithTheirBreakAndSpaces) {
    EXPECT_EQ(Describe("a.tga", Targa(640, 480, 24)),
              "Truevision images 16 Millions de couleurs\n\r640 x 480   24 bit   307200 pixels");
    EXPECT_EQ(Describe("a.bmp", Bitmap(100, 50, 1)),
              "Image BitMap WINDOWS 2 Couleurs ou monochrome\n\r100 x 50   1 bit   5000 pixels");
    // " 16 Couleurs " and " 32000 Couleurs " end with a space, the others do not.
    EXPECT_EQ(Describe("a.pcx", Pcx(7, 3, 1, 4)),
              "ZSoft PCX images 16 Couleurs \n\r7 x 3   4 bits   21 pixels");
    EXPECT_EQ(Describe("b.tga", Targa(2, 2, 16)),
              "Truevision images 32000 Couleurs \n\r2 x 2   16 bits   4 pixels");
}

TEST_F(ImageDescription, EveryDepthHasItsColorAndDepthTexts) {
    const struct {
        unsigned pixelBits;
        const char* colors;
        const char* depth;
    } cases[] = {
        {8, " 256 Couleurs", "8 bits"},
        {15, " 32000 Couleurs ", "15 bits"},
        {16, " 32000 Couleurs ", "16 bits"},
        {24, " 16 Millions de couleurs", "24 bit"},
        {32, " 16 Millions de couleurs", "32 bit"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Describe("d.tga", Targa(3, 1, c.pixelBits)), std::string("Truevision images") +
                                                                   c.colors + "\n\r3 x 1   " +
                                                                   c.depth + "   3 pixels")
            << c.pixelBits;
        EXPECT_EQ(InfoImage().DepthText, c.depth);
    }
    EXPECT_EQ(Describe("d.bmp", Bitmap(3, 1, 4)),
              "Image BitMap WINDOWS 16 Couleurs \n\r3 x 1   4 bits   3 pixels");
    EXPECT_EQ(Describe("d.bmp", Bitmap(3, 1, 16)),
              "Image BitMap WINDOWS 32000 Couleurs \n\r3 x 1   16 bits   3 pixels");
    const auto tiff = [](std::vector<uint32_t> bits) {
        return Tiff(false, {{256, 4, {3}}, {257, 4, {1}}, {258, 3, std::move(bits)}});
    };
    EXPECT_EQ(Describe("d.tif", tiff({16, 16, 16})),
              "Image TIFF 281 000 Milliards de couleurs\n\r3 x 1   48 bits   3 pixels");
    EXPECT_EQ(Describe("d.tif", tiff({1})),
              "Image TIFF 2 Couleurs ou monochrome\n\r3 x 1   1 bit   3 pixels");
    EXPECT_EQ(Describe("d.tif", tiff({4})), "Image TIFF 16 Couleurs \n\r3 x 1   4 bits   3 pixels");
}

TEST_F(ImageDescription, PixelCountInMegapixelsFromAMillionOn) {
    const struct {
        unsigned width, height;
        const char* count;
    } cases[] = {
        {999, 1000, "999000 pixels"},  {1000, 1000, "1 Méga pixels"},
        {1999, 1000, "1 Méga pixels"},                                     // whole millions only
        {1600, 1200, "1 Méga pixels"}, {65535, 65535, "4294 Méga pixels"}, // beyond a 32-bit count
    };
    for (const auto& c : cases) {
        ASSERT_FALSE(Describe("c.tga", Targa(c.width, c.height, 24)).empty());
        EXPECT_EQ(InfoImage().PixelCountText, c.count) << c.width << " x " << c.height;
        EXPECT_EQ(InfoImage().PixelCount(), int64_t{c.width} * c.height);
    }
}

TEST_F(ImageDescription, JpegSizeComesFromLibjpegAndIsAlwaysTwentyFourBit) {
    EXPECT_EQ(DescribeImageFile(WriteFile(dir_, "p.jpg", JpegClaiming(1600, 1200))),
              "Image JPEG 16 Millions de couleurs\n\r1600 x 1200   24 bit   1 Méga pixels");
    EXPECT_EQ(DescribeImageFile(WriteFile(dir_, "UPPER.JPG", JpegClaiming(3, 5))).substr(0, 10),
              "Image JPEG");
    // Only ".JPG" is probed.
    EXPECT_EQ(DescribeImageFile(WriteFile(dir_, "photo.jpeg", JpegClaiming(3, 5))), "");
    // An empty file has no size; a file libjpeg rejects raises its error.
    EXPECT_EQ(DescribeImageFile(WriteFile(dir_, "empty.jpg", {})), "");
    EXPECT_THROW(DescribeImageFile(WriteFile(dir_, "text.jpg", {'h', 'e', 'l', 'l', 'o'})), EJPEG);
    EXPECT_EQ(InfoImage().Width, 0) << "the error leaves no earlier size behind";
}

TEST_F(ImageDescription, UndescribedFilesLeaveARecordOfZeroPixels) {
    ASSERT_FALSE(Describe("a.tga", Targa(640, 480, 24)).empty());
    // A probe whose check fails: 0 x 0 and "0 pixels".
    EXPECT_EQ(Describe("bad.pcx", Bytes(128)), "");
    EXPECT_EQ(InfoImage().Width, 0);
    EXPECT_EQ(InfoImage().Height, 0);
    EXPECT_EQ(InfoImage().PixelCountText, "0 pixels");
    // A probe that finds a size but no depth it knows: the size stays, no text.
    EXPECT_EQ(Describe("twelve.tga", Targa(5, 6, 12)), "");
    EXPECT_EQ(InfoImage().Width, 5);
    EXPECT_EQ(InfoImage().DepthText, "");
    // A file that is not there is quietly not described.
    EXPECT_EQ(DescribeImageFile(dir_ / "missing.tga"), "");
    EXPECT_EQ(InfoImage().Width, 0);
}

TEST_F(ImageDescription, OtherExtensionsLeaveTheRecordAlone) {
    ASSERT_FALSE(Describe("a.tga", Targa(640, 480, 24)).empty());
    const TInfoImage before = InfoImage();
    for (const char* name : {"a.jp2", "a.rgba", "noextension", "a.tga.txt"})
        EXPECT_EQ(Describe(name, Targa(3, 3, 8)), "") << name;
    EXPECT_EQ(InfoImage().FormatName, before.FormatName);
    EXPECT_EQ(InfoImage().Width, 640);
    EXPECT_EQ(InfoImage().PixelCountText, before.PixelCountText);
    // Extensions compare without regard to case.
    EXPECT_NE(Describe("LOUD.TgA", Targa(3, 3, 8)), "");
}

// The formats read through libraries say whether the reader keeps opacity.
TEST_F(ImageDescription, LibraryFormatsGiveTheirSizeAndOpacity) {
    struct Case {
        const char* file;
        const char* description;
    } cases[] = {
        {"rgba.png", "Images PNG 16 Millions de couleurs\n\r13 x 7   32 bit   91 pixels"},
        {"lossy.webp", "Images WebP 16 Millions de couleurs\n\r13 x 7   24 bit   91 pixels"},
        {"alpha-lossless.webp",
         "Images WebP 16 Millions de couleurs\n\r13 x 7   32 bit   91 pixels"},
        {"animated.webp", "Images WebP 16 Millions de couleurs\n\r9 x 5   32 bit   45 pixels"},
        {"small.heic", "Images HEIF 16 Millions de couleurs\n\r13 x 7   24 bit   91 pixels"},
        {"alpha.avif", "Images AVIF 16 Millions de couleurs\n\r13 x 7   32 bit   91 pixels"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DescribeImageFile(std::filesystem::path(VANTILE_TEST_DATA_DIR) / c.file),
                  c.description)
            << c.file;
    // A header whose checksum is wrong is not described.
    Bytes png(33);
    const uint8_t header[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0,
                              13,   'I', 'H', 'D', 'R',  0,    0,    0,    4, 0, 0,
                              0,    4,   8,   2,   0,    0,    0,    1,    2, 3, 4};
    for (size_t i = 0; i < sizeof header; ++i)
        png.U8(i, header[i]);
    EXPECT_EQ(Describe("bad.png", png), "");
}

// An icon is described from its own directory, never from the file before it.
TEST_F(ImageDescription, IconsDescribeTheirFirstImage) {
    auto icon = [](unsigned width, unsigned height, unsigned bitCount) {
        Bytes b(6 + 16);
        b.U16LE(2, 1).U16LE(4, 2).U8(6, width).U8(7, height).U16LE(10, 1).U16LE(12, bitCount);
        b.U32LE(18, 22);
        return b;
    };
    ASSERT_FALSE(Describe("a.tga", Targa(640, 480, 24)).empty());
    EXPECT_EQ(Describe("a.ico", icon(32, 16, 4)),
              "Icône WINDOWS 16 Couleurs \n\r32 x 16   4 bits   512 pixels");
    // A size byte of 0 means 256.
    EXPECT_EQ(Describe("big.ico", icon(0, 0, 32)),
              "Icône WINDOWS 16 Millions de couleurs\n\r256 x 256   32 bit   65536 pixels");
    // Old icons give no bit count in the directory; the image's header has it.
    Bytes old = icon(16, 16, 0);
    old.U32LE(22, 40).U32LE(26, 16).U32LE(30, 32).U16LE(34, 1).U16LE(36, 8);
    EXPECT_EQ(Describe("old.ico", old),
              "Icône WINDOWS 256 Couleurs\n\r16 x 16   8 bits   256 pixels");

    ASSERT_FALSE(Describe("a.tga", Targa(640, 480, 24)).empty());
    Bytes notAnIcon = icon(16, 16, 8);
    notAnIcon.U16LE(2, 2); // a cursor directory
    EXPECT_EQ(Describe("cursor.ico", notAnIcon), "");
    EXPECT_EQ(Describe("short.ico", Bytes(5)), "");
    EXPECT_EQ(InfoImage().Width, 0);
    EXPECT_EQ(InfoImage().FormatName, "");
}
