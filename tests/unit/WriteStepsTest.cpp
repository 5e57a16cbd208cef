// The colour step, the write steps of every output format and the GIF and
// JPEG load paths, through ConvertImage as the batch uses them.
#include "convert/WriteSteps.h"
#include "convert/Conversion.h"
#include "convert/SourceLoading.h"
#include "formats/gif/ColorStep.h"
#include "formats/gif/GIFGraphic.h"
#include "formats/jpeg/JpegImage.h"
#include "formats/targa/TargaGraphic.h"
#include "formats/tiff/TiffReader.h"
#include "image/Bitmap.h"
#include "image/Picture.h"
#include "image/PixelRows.h"
#include "platform/Errors.h"
#include "platform/ScriptedPrompts.h"
#include "platform/Stream.h"
#include "support/ConvertNamed.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <set>

using namespace vantile;
using vantile::test::TempDir;

namespace {

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A 24-bit picture with far more than 256 colours.
TPicture Photo(int w = 61, int h = 37, TPixelFormat format = TPixelFormat::pf24bit) {
    auto image = std::make_unique<TBitmap>(w, h, TPixelFormat::pf24bit);
    std::mt19937 random(7);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = image->ScanLine(y) + 3 * x;
            p[0] = static_cast<uint8_t>(x * 4 + random() % 8);
            p[1] = static_cast<uint8_t>(y * 6);
            p[2] = static_cast<uint8_t>((x * y) % 256);
        }
    image->SetPixelFormat(format);
    TPicture picture;
    picture.SetGraphic(std::move(image));
    return picture;
}

std::filesystem::path Convert(const TempDir& dir, TPicture& source, OutputFormat format,
                              bool reduce = false, int jpegQuality = 100) {
    ConversionSettings s;
    s.OutputFormat = format;
    s.Reduce256 = reduce;
    s.JpegQuality = jpegQuality;
    ScriptedPrompts prompts;
    EXPECT_EQ(test::ConvertNamed(s, source, dir / "photo.bmp", prompts), ConvertOutcome::Done);
    return dir / ("photo" + ExtensionOf(format));
}

size_t DistinctColors(const TBitmap& b) {
    std::set<uint32_t> colors;
    std::vector<uint8_t> row(static_cast<size_t>(b.Width()) * 3);
    for (int y = 0; y < b.Height(); ++y) {
        ReadRowBGR(b, y, 0, b.Width(), row.data());
        for (size_t i = 0; i < row.size(); i += 3)
            colors.insert(row[i] | (row[i + 1] << 8) | (row[i + 2] << 16));
    }
    return colors.size();
}

} // namespace

TEST(WriteSteps, ColorStepGivesAnEightBitImageOfAtMost256Colors) {
    TPicture photo = Photo();
    ASSERT_GT(DistinctColors(photo.Bitmap()), 256u);
    ReduceTo256Colors(photo);
    EXPECT_EQ(photo.Bitmap().PixelFormat(), TPixelFormat::pf8bit);
    EXPECT_LE(photo.Bitmap().Palette().size(), 256u);
    EXPECT_EQ(photo.Width(), 61);

    TempDir dir;
    TPicture source = Photo();
    TBitmap out;
    out.LoadFromFile(Convert(dir, source, OutputFormat::Bmp, true));
    EXPECT_EQ(out.PixelFormat(), TPixelFormat::pf8bit);
}

TEST(WriteSteps, JpegIsWrittenAtTheSettingsQuality) {
    TempDir dir;
    TPicture source = Photo();
    // Not the default quality, so a step that ignored the settings would differ.
    const auto written = ReadBytes(Convert(dir, source, OutputFormat::Jpeg, false, 37));
    const auto encoded = [&](int quality) {
        TJPEGImage jpeg;
        jpeg.SetCompressionQuality(quality);
        jpeg.Assign(source.Bitmap());
        TMemoryStream bytes;
        jpeg.SaveToStream(bytes);
        return bytes.Data();
    };
    EXPECT_EQ(written, encoded(37));
    EXPECT_NE(written, encoded(100));
}

TEST(WriteSteps, JpegErrorsAreReportedAndLeaveNoFile) {
    TempDir dir;
    TPicture source = Photo();
    ConversionSettings s;
    s.OutputFormat = OutputFormat::Jpeg;
    s.JpegQuality = 0;
    ScriptedPrompts prompts;
    EXPECT_THROW(test::ConvertNamed(s, source, dir / "photo.bmp", prompts), ERangeError);
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST(WriteSteps, TargaRawAndPackedReadBackToTheSamePixels) {
    TempDir dir;
    TPicture source = Photo();
    for (OutputFormat format : {OutputFormat::Tga, OutputFormat::TgaRle}) {
        const auto path = Convert(dir, source, format);
        const auto bytes = ReadBytes(path);
        ASSERT_GT(bytes.size(), 18u);
        EXPECT_EQ(bytes[2], format == OutputFormat::Tga ? 2 : 10); // image type
        GraphicReaders::TTargaGraphic back;
        back.LoadFromFile(path);
        uint8_t a[3], b[3];
        ReadRowBGR(source.Bitmap(), 20, 30, 1, a);
        ReadRowBGR(back, 20, 30, 1, b);
        EXPECT_EQ(std::vector<uint8_t>(a, a + 3), std::vector<uint8_t>(b, b + 3));
        std::filesystem::remove(path);
    }
}

TEST(WriteSteps, TiffIsWrittenFromADeviceCopy) {
    TempDir dir;
    TPicture source = Photo(40, 30, TPixelFormat::pf16bit);
    const auto path = Convert(dir, source, OutputFormat::Tif);
    GraphicReaders::TTIFFGraphic back;
    back.LoadFromFile(path);
    EXPECT_EQ(back.Width(), 40);
    EXPECT_EQ(back.Height(), 30);
    uint8_t a[3], b[3];
    ReadRowBGR(source.Bitmap(), 7, 9, 1, a);
    ReadRowBGR(back, 7, 9, 1, b);
    EXPECT_EQ(std::vector<uint8_t>(a, a + 3), std::vector<uint8_t>(b, b + 3));
}

TEST(WriteSteps, PcxIsReducedToOnePlaneWithItsPalette) {
    TempDir dir;
    TPicture source = Photo();
    const auto bytes = ReadBytes(Convert(dir, source, OutputFormat::Pcx, true));
    ASSERT_GT(bytes.size(), 128u + 769u);
    EXPECT_EQ(bytes[0], 0x0A);
    EXPECT_EQ(bytes[3], 8);                     // bits per pixel
    EXPECT_EQ(bytes[65], 1);                    // planes
    EXPECT_EQ(bytes[bytes.size() - 769], 0x0C); // palette trailer
    TPicture empty;
    empty.SetGraphic(std::make_unique<TBitmap>());
    ScriptedPrompts prompts;
    TMemoryStream out;
    WriteOptions options;
    options.fileName = dir / "empty.pcx";
    options.prompts = &prompts;
    EXPECT_THROW(FormatRow(OutputFormat::Pcx).write(empty, out, options), Exception);
}

TEST(WriteSteps, GifIsReducedAndReadsBack) {
    TempDir dir;
    TPicture source = Photo();
    const auto path = Convert(dir, source, OutputFormat::Gif, true);
    TPicture back;
    LoadSourceImage(path, back);
    EXPECT_EQ(back.Bitmap().PixelFormat(), TPixelFormat::pf8bit);
    EXPECT_EQ(back.Width(), 61);
    EXPECT_LE(DistinctColors(back.Bitmap()), 256u);
}

TEST(WriteSteps, GifAndJpegLoadPathsByExtension) {
    TempDir dir;
    TPicture source = Photo(16, 12);
    const auto gif = Convert(dir, source, OutputFormat::Gif);
    std::filesystem::rename(gif, dir / "IMAGE.Gif");
    TPicture preview;
    LoadSourceImage(dir / "IMAGE.Gif", preview);
    EXPECT_EQ(preview.Width(), 16);
    EXPECT_NE(dynamic_cast<TBitmap*>(preview.Graphic()), nullptr);

    const auto jpg = Convert(dir, source, OutputFormat::Jpeg);
    std::filesystem::copy(jpg, dir / "copy.jpeg");
    for (const char* name : {"photo.jpg", "copy.jpeg"}) {
        TPicture p;
        LoadSourceImage(dir / name, p);
        TBitmap b;
        b.Assign(p.Graphic());
        EXPECT_EQ(b.Width(), 16) << name;
    }
    // A damaged file leaves the preview as it was.
    std::ofstream(dir / "bad.jpg") << "not a jpeg";
    EXPECT_THROW(LoadSourceImage(dir / "bad.jpg", preview), Exception);
    EXPECT_EQ(preview.Width(), 16);
}
