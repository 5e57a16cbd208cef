// Loading a source file for conversion: every registered kind ends as a raster
// image holding its pixels, an image without pixels fails, and a file that
// cannot be read is refused with its name and the cause.
#include "convert/SourceLoading.h"
#include "formats/gif/GIFGraphic.h"
#include "formats/jpeg/JpegImage.h"
#include "formats/pcx/PcxWriter.h"
#include "formats/targa/TargaWriter.h"
#include "formats/tiff/TiffWriter.h"
#include "image/Bitmap.h"
#include "image/Picture.h"
#include "image/PixelRows.h"
#include "image/Registry.h"
#include "platform/ByteOrder.h"
#include "platform/Errors.h"
#include "platform/Prompts.h"
#include "platform/Stream.h"
#include "support/LoadFailure.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <unistd.h>

namespace vantile {
namespace {

using Bytes = std::vector<uint8_t>;
using test::TempDir;

// Width and height differ so that swapped dimensions show. They must stay small: several fixtures
// store them in a single byte, and the colour steps in Picture must not pass 255.
constexpr int kWidth = 6, kHeight = 4;

// A picture with a different colour in every pixel.
TBitmap Picture() {
    TBitmap image(kWidth, kHeight, TPixelFormat::pf24bit);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // Three bytes a pixel, blue first. The last pixel, x = 5 and y = 3, gets 200, 180 and
            // 100.
            uint8_t* p = image.ScanLine(y) + 3 * x;
            p[0] = uint8_t(40 * x);
            p[1] = uint8_t(60 * y);
            p[2] = uint8_t(200 - 20 * x);
        }
    return image;
}

// Runs a writer against a stream in memory and returns the bytes, which outlive the stream. The
// kinds the program can write are made this way, with its own encoders.
Bytes Saved(const std::function<void(TStream&)>& save) {
    TMemoryStream stream;
    save(stream);
    return stream.Data();
}

// High byte first, as the SGI and RLA headers need. There is no bounds check: the buffer must
// already hold at + 2 bytes.
void PutBE16(Bytes& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v >> 8);
    b[at + 1] = uint8_t(v);
}

// Low byte first, for the Autodesk and CUT headers, with the same demand on the buffer's size.
void PutLE16(Bytes& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

// Uncompressed 8-bit RGB: the header, then each channel's rows from the bottom.
Bytes SgiFile() {
    Bytes b(512 + 3 * kWidth * kHeight, 0x55);
    // Clearing the header after the fill leaves byte 2, the storage kind, at 0 for uncompressed.
    // The file is 512 + 72 = 584 bytes long.
    std::fill(b.begin(), b.begin() + 512, 0);
    PutBE16(b, 0, 474);
    b[3] = 1;
    PutBE16(b, 4, 3);
    PutBE16(b, 6, kWidth);
    PutBE16(b, 8, kHeight);
    PutBE16(b, 10, 3);
    return b;
}

// Uncompressed 8-bit RGB planes.
Bytes PsdFile() {
    const Bytes header = {'8', 'B', 'P', 'S', 0,       1, 0, 0, 0,      0, 0, 0, 0,
                          3,   0,   0,   0,   kHeight, 0, 0, 0, kWidth, 0, 8, 0, 3};
    // Then colour data, resources, layers: empty; raw pixels.
    Bytes b(header.size() + 3 * 4 + 2 + 3 * kWidth * kHeight, 0x66);
    std::copy(header.begin(), header.end(), b.begin());
    // Fourteen zero bytes: three 4-byte section lengths, then a 2-byte compression code where 0
    // means raw. With the 26-byte header and 72 samples the file has 112 bytes.
    std::fill(b.begin() + header.size(), b.begin() + header.size() + 3 * 4 + 2, 0);
    return b;
}

Bytes AutodeskFile() {
    Bytes b(32 + 768 + kWidth * kHeight, 7);
    // Only the header and the 256 palette entries of three bytes are cleared. The 24 pixels keep
    // index 7, which the zero palette makes black.
    std::fill(b.begin(), b.begin() + 32 + 768, 0);
    PutLE16(b, 0, 0x9119);
    PutLE16(b, 2, kWidth);
    PutLE16(b, 4, kHeight);
    return b;
}

// Each row: its length, one run packet over the width, the terminating zero.
Bytes CutFile() {
    Bytes b(6, 0);
    PutLE16(b, 0, kWidth);
    PutLE16(b, 2, kHeight);
    // The leading 3 counts the bytes after the length itself: packet, value and terminator. The
    // packet is 0x80 with the width in its low bits, here 0x86 for six pixels.
    for (int y = 0; y < kHeight; ++y)
        b.insert(b.end(), {3, 0, uint8_t(0x80 | kWidth), uint8_t(10 * y), 0});
    return b;
}

// Three colour channels, each row one run packet per channel.
Bytes RlaFile() {
    Bytes b(740, 0);
    // Edges are inclusive, so a width of 6 is stored as 5. The left and bottom edges stay 0.
    PutBE16(b, 10, kWidth - 1);  // right
    PutBE16(b, 14, kHeight - 1); // top
    PutBE16(b, 20, 3);
    // Each channel takes two length bytes and two packet bytes, so a row has 12. This must agree
    // with what the last loop writes, or the row offsets point wrongly.
    const size_t rowBytes = 3 * (2 + 2);
    for (int k = 0; k < kHeight; ++k) {
        // The rows begin after the offset table of four bytes each, at 740 + 16 = 756, then 768,
        // 780 and 792.
        const uint32_t at = uint32_t(740 + 4 * kHeight + k * rowBytes);
        b.insert(b.end(), {uint8_t(at >> 24), uint8_t(at >> 16), uint8_t(at >> 8), uint8_t(at)});
    }
    // The packet's count is one less than its run: 5 stands for six pixels.
    for (int k = 0; k < kHeight; ++k)
        for (int c = 0; c < 3; ++c)
            b.insert(b.end(), {0, 2, uint8_t(kWidth - 1), uint8_t(50 * c)});
    return b;
}

// The base image (768 x 512) of a Photo-CD pack, mid grey.
Bytes PcdFile() {
    // A record covers two image rows: two of 768 luminance bytes and two half-width chrominance
    // rows of 384, together 2304. That is why 256 records give 512 rows.
    constexpr size_t kData = 196608, kRecord = 3 * 768;
    Bytes b(kData + 256 * kRecord, 128);
    std::memcpy(&b[2048], "PCD_IPI", 7);
    // Needs its own assignment, since the fill would leave 128 here.
    b[194635] = 0;
    return b;
}

// A file's bytes with the size its image must have once loaded.
struct Fixture {
    Bytes bytes;
    int width, height;
};

// A fixture file made by another program, for a kind we do not write.
Fixture DataFile(const char* name, int width, int height) {
    // The size comes from the caller and is not read from the file, so it has to be updated if the
    // data file is replaced.
    TFileStream file(std::filesystem::path(VANTILE_TEST_DATA_DIR) / name, FileMode::OpenRead);
    return {ReadRemaining(file), width, height};
}

// One small valid file of every kind the registry knows, by extension.
std::map<std::string, Fixture> Fixtures() {
    const TBitmap picture = Picture();
    const Bytes bmp = Saved([&](TStream& s) { picture.SaveToStream(s); });
    const Bytes jpeg = Saved([&](TStream& s) {
        TJPEGImage image;
        image.Assign(picture);
        image.SaveToStream(s);
    });
    const Bytes gif = Saved([&](TStream& s) {
        GIFImage::TGIFImage image;
        image.AddFrame(picture);
        image.SaveToStream(s);
    });
    const Bytes targa = Saved([&](TStream& s) {
        SilentPrompts nobody;
        GraphicReaders::SaveTargaImage(picture, {}, s, true, nobody);
    });
    const Bytes tiff = Saved([&](TStream& s) { Bmp2Tiff::WriteTiffStream(s, picture); });
    TPicture forPcx;
    forPcx.SetGraphic(&picture);
    TMemoryStream pcxStream;
    // EXPECT, because an ASSERT can only be used in a function returning void.
    EXPECT_TRUE(PCX::EncodePcxFile(forPcx, pcxStream));
    const Bytes pcx = pcxStream.Data();
    const auto mine = [](Bytes b) { return Fixture{std::move(b), kWidth, kHeight}; };
    // Extensions of one kind share the same bytes, so "rgba" holds three channels and "rle" an
    // ordinary bitmap. What an alias proves is that its extension leads to a reader that loads the
    // file.
    return {
        {"bmp", mine(bmp)},
        {"dib", mine(bmp)},
        {"rle", mine(bmp)},
        {"jpg", mine(jpeg)},
        {"jpeg", mine(jpeg)},
        {"gif", mine(gif)},
        {"tga", mine(targa)},
        {"vda", mine(targa)},
        {"icb", mine(targa)},
        {"tif", mine(tiff)},
        {"tiff", mine(tiff)},
        {"pcx", mine(pcx)},
        {"sgi", mine(SgiFile())},
        {"rgb", mine(SgiFile())},
        {"rgba", mine(SgiFile())},
        {"bw", mine(SgiFile())},
        {"psd", mine(PsdFile())},
        {"pdd", mine(PsdFile())},
        {"pic", mine(AutodeskFile())},
        {"cel", mine(AutodeskFile())},
        {"cut", mine(CutFile())},
        {"rla", mine(RlaFile())},
        {"pcd", {PcdFile(), 768, 512}},
        // The formats read through libraries count their files in tests/data.
        {"png", DataFile("rgba.png", 13, 7)},
        {"webp", DataFile("lossy.webp", 13, 7)},
        {"heic", DataFile("small.heic", 13, 7)},
        {"heif", DataFile("small.heic", 13, 7)},
        {"avif", DataFile("alpha.avif", 13, 7)},
        {"jxl", DataFile("small.jxl", 13, 7)},
    };
}

// Drawn through the Qt metafile module: tests/metafile loads these kinds.
const std::set<std::string> kLoadedByTheMetafileTests = {"wmf", "emf", "ico"};

TEST(SourceLoading, EveryRegisteredExtensionLoadsItsPixelsInEitherCase) {
    const std::map<std::string, Fixture> fixtures = Fixtures();
    TempDir dir{"vantile-kinds"};
    std::set<std::string> metafileKinds;
    for (const TFormatEntry& entry : FormatRegistry().Entries()) {
        // Skipped kinds are collected so that the check after the loop can show that each of them
        // is still registered.
        if (kLoadedByTheMetafileTests.contains(entry.extension)) {
            metafileKinds.insert(entry.extension);
            continue;
        }
        const auto fixture = fixtures.find(entry.extension);
        // A newly registered extension stops the test here until it gets a fixture or joins the
        // metafile list.
        ASSERT_NE(fixture, fixtures.end()) << "no fixture for ." << entry.extension;
        for (const std::string& extension : {entry.extension, ToUpperAscii(entry.extension)}) {
            SCOPED_TRACE(extension);
            const auto path = dir / ("picture." + extension);
            TMemoryStream(fixture->second.bytes).SaveToFile(path);
            TPicture preview;
            LoadSourceImage(path, preview);
            // The cast gives null for any graphic that is not a TBitmap, so a JPEG or GIF left in
            // its own class fails.
            const auto* raster = dynamic_cast<const TBitmap*>(preview.Graphic());
            ASSERT_NE(raster, nullptr);
            EXPECT_EQ(raster->Width(), fixture->second.width);
            EXPECT_EQ(raster->Height(), fixture->second.height);
            // Size and the presence of pixel bytes are checked, not colours, so a fixture only has
            // to decode.
            EXPECT_FALSE(raster->Bits().empty());
        }
    }
    EXPECT_EQ(metafileKinds, kLoadedByTheMetafileTests);
}

TEST(SourceLoading, AnImageWithoutPixelsFailsAndKeepsThePreview) {
    // A screen of 4 x 4, a global table of two colours, then the trailer at once.
    const Bytes noFrame = {'G',  'I', 'F', '8', '9', 'a', 4,   0,   4,   0,
                           0x80, 0,   0,   0,   0,   0,   255, 255, 255, 0x3B};
    TempDir dir{"vantile-empty"};
    for (const char* name : {"nothing.gif", "nothing.GIF"}) {
        TMemoryStream(noFrame).SaveToFile(dir / name);
        TPicture preview;
        // A width of 2 differs from the GIF's screen width of 4, so a preview replaced before the
        // failure would be noticed.
        preview.SetGraphic(std::make_unique<TBitmap>(2, 2, TPixelFormat::pf24bit));
        EXPECT_EQ(test::FailureMessage([&] { LoadSourceImage(dir / name, preview); }),
                  msg::NoPixels);
        EXPECT_EQ(preview.Width(), 2) << "the preview keeps what it held";
    }
}

TEST(SourceLoading, AFileThatCannotBeReadIsNamedWithTheCause) {
    TempDir dir{"vantile-sources"};
    TMemoryStream().SaveToFile(dir / "empty.jpg");
    // A folder with a picture's extension must still be reported as a folder.
    std::filesystem::create_directory(dir / "folder.bmp");
    std::filesystem::create_directory(dir / "plain");
    const auto named = [](const char* pattern, const std::filesystem::path& path) {
        return FormatMessage(pattern, path.c_str());
    };
    // The two paths without an extension show that a missing file or a folder is reported as such,
    // ahead of any complaint about the kind.
    const struct {
        std::filesystem::path path;
        std::string message;
    } cases[] = {
        {dir / "missing.jpg", named(msg::FileNotFound, dir / "missing.jpg")},
        {dir / "missing", named(msg::FileNotFound, dir / "missing")},
        {dir / "folder.bmp", named(msg::IsAFolder, dir / "folder.bmp")},
        {dir / "plain", named(msg::IsAFolder, dir / "plain")},
        {dir / "empty.jpg", named(msg::EmptyFile, dir / "empty.jpg")},
    };
    for (const auto& c : cases) {
        TPicture preview;
        EXPECT_EQ(test::FailureMessage([&] { LoadSourceImage(c.path, preview); }), c.message);
    }
}

TEST(SourceLoading, AFileWithoutReadPermissionSaysSo) {
    // Permission bits do not stop the superuser from reading, so the load would not fail for the
    // cause expected here.
    if (geteuid() == 0)
        GTEST_SKIP() << "the superuser reads every file: permissions cannot be shown here";
    TempDir dir{"vantile-denied"};
    const auto path = dir / "locked.bmp";
    // The file is written before its permissions go, and is not empty, so the empty-file message
    // cannot be the one given.
    TMemoryStream(Bytes{'B', 'M'}).SaveToFile(path);
    std::filesystem::permissions(path, std::filesystem::perms::none);
    TPicture preview;
    EXPECT_EQ(test::FailureMessage([&] { LoadSourceImage(path, preview); }),
              FormatMessage(msg::PermissionDenied, path.c_str()));
}

} // namespace
} // namespace vantile
