// PNG through libspng: files written and read back pixel for pixel, by our
// reader and by Pillow; damaged and oversized files refused with a message.
#include "AlphaTestSupport.h"
#include "WriterTestSupport.h"

#include "../support/LoadFailure.h"
#include "formats/gif/ColorStep.h"
#include "formats/png/PngImage.h"
#include "image/Picture.h"
#include "platform/Errors.h"
#include "platform/Stream.h"

#include <gtest/gtest.h>

namespace vantile {
namespace {

using test::Rgba;

// Reads through TPNGGraphic but returns a separate plain TBitmap, so the tests can compare it with
// the image they wrote. Errors from the reader pass to the caller.
TBitmap LoadPng(const std::vector<uint8_t>& bytes) {
    TSpanStream stream(bytes);
    TPNGGraphic png;
    png.LoadFromStream(stream);
    return png;
}

std::vector<uint8_t> SavePng(const TBitmap& image, int level = kPngDefaultLevel) {
    TMemoryStream out;
    WritePng(image, out, level);
    return out.Data();
}

TBitmap Grey(int w, int h) {
    TBitmap image(w, h, TPixelFormat::pf8bit);
    std::vector<TRGB> ramp;
    // The counter is an int because a uint8_t would wrap to 0 after 255 and never end the loop.
    // Entry i is the grey level i, so a pixel's index is also its brightness.
    for (int i = 0; i < 256; ++i)
        ramp.push_back(TRGB{uint8_t(i), uint8_t(i), uint8_t(i)});
    image.SetPalette(ramp);
    // Values wrap at 256 in the larger sizes: x = 15, y = 1 gives 260, stored as 4.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.ScanLine(y)[x] = static_cast<uint8_t>(x * 17 + y * 5);
    return image;
}

TBitmap Colours(int w, int h) {
    TBitmap image(w, h, TPixelFormat::pf24bit);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Three bytes per pixel, so pixel x starts 3 * x bytes into its row.
            uint8_t* p = image.ScanLine(y) + 3 * x;
            p[0] = uint8_t(x * 7);
            p[1] = uint8_t(y * 31);
            p[2] = uint8_t(x * y);
        }
    return image;
}

// Opacity of every kind: none, partial, full, with colours under the transparent pixels.
TBitmap Translucent(int w, int h) {
    // Opacity is 0 where x + y is a multiple of 3, and x * 60 modulo 256 elsewhere: 60 at x = 1,
    // but 300 becomes 44 at x = 5. Column 0 is fully transparent, so the 1 x 1 image is a single
    // invisible pixel.
    return test::AlphaImage(w, h, [](int x, int y) {
        return Rgba{uint8_t(x * 40), uint8_t(y * 50), 200, uint8_t((x + y) % 3 == 0 ? 0 : x * 60)};
    });
}

// An indexed image with a transparent entry, as the 256-colour step makes it.
TBitmap IndexedTransparent(int w, int h) {
    TBitmap image(w, h, TPixelFormat::pf8bit);
    image.SetPalette(std::vector<TRGB>{{255, 0, 0}, {0, 128, 0}, {255, 255, 255}});
    // The modulo keeps each index within the three palette entries. Index 2, the transparent one,
    // first appears at x = 2 in row 0, so the 1 x 1 image does not use it.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.ScanLine(y)[x] = static_cast<uint8_t>((x + 2 * y) % 3);
    image.SetTransparentIndex(2);
    return image;
}

// One kind of test image: make takes the width and height, and alpha is what HasAlpha must report
// once the file has been read back.
struct RoundTrip {
    const char* name;
    std::function<TBitmap(int, int)> make;
    bool alpha;
};

const RoundTrip kRoundTrips[] = {
    {"grey", Grey, false},
    {"rgb", Colours, false},
    {"rgba", Translucent, true},
    {"indexed with a transparent entry", IndexedTransparent, true},
};

TEST(Png, RoundTripsKeepEveryPixel) {
    for (const RoundTrip& c : kRoundTrips)
        for (auto [w, h] : {std::pair{1, 1}, std::pair{3, 5}, std::pair{113, 57}}) {
            SCOPED_TRACE(testing::Message() << c.name << " " << w << "x" << h);
            const TBitmap image = c.make(w, h);
            const TBitmap back = LoadPng(SavePng(image));
            // Size mismatches are fatal, so the pixel comparison below runs on images of equal
            // size.
            ASSERT_EQ(back.Width(), w);
            ASSERT_EQ(back.Height(), h);
            // For the indexed image this must hold even at 1 x 1, where no pixel uses the
            // transparent entry: declaring it is enough.
            EXPECT_EQ(back.HasAlpha(), c.alpha);
            // Both images are compared as RGBA, so the reader may store pixels differently from
            // the source as long as colour and opacity agree.
            EXPECT_EQ(test::RgbaPixels(back), test::RgbaPixels(image));
        }
}

TEST(Png, IndexedImagesAreWrittenAsPaletteFiles) {
    const std::vector<uint8_t> file = SavePng(IndexedTransparent(8, 8));
    ASSERT_GT(file.size(), 26u);
    // The offset follows from the PNG layout: 8 bytes of signature, 4 of length, 4 of chunk type,
    // 4 each of width and height, then the bit depth at 24 and the colour type at 25. Type 3 is a
    // palette image, 2 is RGB and 6 is RGB with alpha.
    EXPECT_EQ(file[25], 3) << "colour type";
    // Built from iterators, so zero bytes do not end the string and the chunk names can be
    // searched in the whole file.
    const std::string text(file.begin(), file.end());
    EXPECT_NE(text.find("PLTE"), std::string::npos);
    EXPECT_NE(text.find("tRNS"), std::string::npos);
    EXPECT_EQ(SavePng(Colours(8, 8))[25], 2);
    EXPECT_EQ(SavePng(Translucent(8, 8))[25], 6);
}

TEST(Png, TheLevelTradesSizeForSpeed) {
    const TBitmap image = Colours(64, 64);
    const auto stored = SavePng(image, 0), smallest = SavePng(image, 9);
    // Level 0 stores the data without compressing it and 9 compresses hardest; the check after
    // this one shows that the level does not affect the pixels.
    EXPECT_GT(stored.size(), smallest.size());
    EXPECT_EQ(test::RgbaPixels(LoadPng(stored)), test::RgbaPixels(LoadPng(smallest)));
}

TEST(Png, DamagedFilesAreRefusedAndTheImageKept) {
    const std::vector<uint8_t> good = SavePng(Colours(9, 9));
    std::vector<uint8_t> badCrc = good;
    // The header chunk's 13 data bytes fill 16 to 28, so its checksum starts at 29.
    badCrc[29] ^= 1; // the header chunk's checksum
    std::vector<uint8_t> badData = good;
    // Counted from the end: the closing chunk takes 12 bytes and the image chunk's checksum 4, so
    // 20 back falls in the last four bytes of compressed data.
    badData[good.size() - 20] ^= 0x55; // inside the image data
    const std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    const std::vector<uint8_t> notPng = {'G', 'I', 'F', '8', '9', 'a', 0, 0};
    for (const auto& bytes : {badCrc, badData, cut, notPng}) {
        TPNGGraphic png;
        // The cast gives the temporary an address that can be taken. It dies at the end of this
        // statement, so Assign has to copy what it needs.
        png.Assign(&static_cast<const TBitmap&>(Colours(2, 2)));
        TSpanStream stream(bytes);
        const std::string message = test::FailureMessage([&] { png.LoadFromStream(stream); });
        // rfind with position 0 looks only at the start, which makes this a prefix test; the
        // detail after the bracket may differ from case to case.
        EXPECT_EQ(message.rfind("Ce n'est pas un fichier PNG valide (", 0), 0u) << message;
        EXPECT_EQ(png.Width(), 2) << "the image keeps what it held";
    }
}

TEST(Png, AHeaderClaimingMorePixelsThanTheFileHoldsIsRefusedBeforeDecoding) {
    std::vector<uint8_t> file = SavePng(Colours(4, 4));
    // 60000 x 60000 in the header, its checksum made right again.
    TMemoryStream rewritten;
    // Keeps the signature, the chunk length and the chunk type, then puts new sizes in place of
    // bytes 16 to 23. The five bytes from 24 on are the rest of the header data.
    rewritten.WriteBuffer(file.data(), 16);
    rewritten.WriteU32BE(60000);
    rewritten.WriteU32BE(60000);
    rewritten.WriteBuffer(file.data() + 24, 5);
    // A PNG checksum covers the chunk type and its data but not the length, hence bytes 12 to 28.
    // The sizes are patched here as well: 0xEA60 is 60000.
    std::vector<uint8_t> header(file.begin() + 12, file.begin() + 29);
    header[4] = header[8] = 0;
    header[5] = header[9] = 0;
    header[6] = header[10] = 0xEA;
    header[7] = header[11] = 0x60;
    // CRC-32 computed bit by bit, starting from all ones. In the inner loop, 0u - (crc & 1) is all
    // ones when the low bit is set and zero otherwise, so the polynomial is applied only for a set
    // bit.
    uint32_t crc = 0xFFFFFFFF;
    for (uint8_t b : header) {
        crc ^= b;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    // The final inversion belongs to CRC-32. The old checksum at 29 to 32 is left out, so copying
    // resumes at 33.
    rewritten.WriteU32BE(~crc);
    rewritten.WriteBuffer(file.data() + 33, file.size() - 33);
    const int64_t limit = TBitmap::MaxPixels();
    // 60000 x 60000 is 3.6 billion pixels, below 2 to the 32nd (about 4.29 billion), so the pixel
    // limit lets it through and the check against the file's length has to refuse it. The limit is
    // shared by all bitmaps, so it is put back straight after.
    TBitmap::SetMaxPixels(int64_t{1} << 32);
    const std::string message = test::FailureMessage([&] { LoadPng(rewritten.Data()); });
    TBitmap::SetMaxPixels(limit);
    EXPECT_EQ(message, test::TruncatedGrid(60000, 60000));
    EXPECT_NE(test::FailureMessage([&] { LoadPng(rewritten.Data()); }), test::kNoFailure)
        << "and the grid limit refuses it too";
}

// Files written by Pillow, so that the fixtures do not depend on our own writer.
void WriteWithPillow(const std::string& statements, const std::filesystem::path& file,
                     const std::string& saveOptions = "") {
    int status = 0;
    // The shell sees the script inside double quotes, so the statements must use single quotes
    // only. Python's errors are joined to the output, which the check below prints.
    const std::string output = testing_support::RunCommand(
        "/usr/bin/python3 -c \"from PIL import Image; " + statements + "; im.save('" +
            file.string() + "'" + saveOptions + ")\" 2>&1",
        &status);
    // A fatal failure ends only this helper; the calling test goes on.
    ASSERT_EQ(status, 0) << output;
}

TEST(Png, SixteenBitSamplesRoundToTheNearestLevel) {
    if (!testing_support::PillowAvailable())
        GTEST_SKIP() << "Pillow for /usr/bin/python3 (python3-pil) is not installed";
    // Levels whose rounding and truncation to 8 bits differ (129, 255) or agree.
    const uint16_t levels[] = {0, 128, 129, 255, 25828, 65407, 65535};
    // Rounding divides by 257: 129 / 257 is just over a half and gives 1, while 128 gives 0.
    // Keeping only the high byte would turn both 129 and 255 into 0.
    const uint8_t expected[] = {0, 0, 1, 1, 100, 255, 255};
    std::string values;
    for (uint16_t v : levels)
        values += std::to_string(v) + ",";
    testing_support::TempFile file("sixteen.png");
    WriteWithPillow("im = Image.new('I;16', (7, 1)); im.putdata([" + values + "])", file.Path());
    TPicture picture;
    // Loads by file name, so the .png extension also has to lead to this reader through the
    // registry.
    picture.LoadFromFile(file.Path());
    const std::vector<Rgba> pixels = test::RgbaPixels(picture.Bitmap());
    ASSERT_EQ(pixels.size(), std::size(levels));
    for (size_t i = 0; i < pixels.size(); ++i)
        EXPECT_EQ(pixels[i], (Rgba{expected[i], expected[i], expected[i], 255})) << levels[i];
}

TEST(Png, TheProfileChunkIsHandedOver) {
    if (!testing_support::PillowAvailable())
        GTEST_SKIP() << "Pillow for /usr/bin/python3 (python3-pil) is not installed";
    testing_support::TempFile file("profile.png");
    WriteWithPillow("im = Image.new('RGB', (2, 2))", file.Path(), ", icc_profile=b'any profile'");
    TFileStream stream(file.Path(), FileMode::OpenRead);
    EXPECT_TRUE(StartsPng(stream));
    // The signature check must put the stream back where it was, because the profile is then read
    // from the same stream.
    EXPECT_EQ(stream.Position(), 0);
    const std::vector<uint8_t> profile = ReadPngProfile(stream);
    // The bytes are not a real colour profile: the reader returns the chunk's contents without
    // judging them.
    EXPECT_EQ(std::string(profile.begin(), profile.end()), "any profile");
    const std::vector<uint8_t> none = SavePng(Colours(2, 2));
    TSpanStream plain(none);
    EXPECT_TRUE(ReadPngProfile(plain).empty());
}

// The round trips above would miss a mistake that our writer and reader share, so here an
// independent decoder reads the files.
TEST(Png, OutputsOpenInPillowWithTheSamePixels) {
    if (!testing_support::PillowAvailable())
        GTEST_SKIP() << "Pillow for /usr/bin/python3 (python3-pil) is not installed";
    for (const RoundTrip& c : kRoundTrips) {
        SCOPED_TRACE(c.name);
        const TBitmap image = c.make(17, 6);
        testing_support::TempFile file("out.png");
        TMemoryStream(SavePng(image)).SaveToFile(file.Path());
        const auto decoded = testing_support::DecodeWithPillow(file.Path());
        ASSERT_TRUE(decoded.error.empty()) << decoded.error;
        const std::vector<Rgba> expected = test::RgbaPixels(image);
        std::vector<Rgba> got;
        // Pillow's result is a flat run of bytes, four to a pixel, regrouped here for comparison
        // with our own pixels.
        for (size_t i = 0; i < decoded.rgba.size(); i += 4)
            got.push_back(
                {decoded.rgba[i], decoded.rgba[i + 1], decoded.rgba[i + 2], decoded.rgba[i + 3]});
        EXPECT_EQ(got, expected);
    }
}

} // namespace
} // namespace vantile
