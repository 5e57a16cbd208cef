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

// A path that can't be opened gives an empty vector instead of an error, so callers notice a
// missing file through their size checks or the bounds-checked reads below.
std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A 24-bit picture with far more than 256 colours.
TPicture Photo(int w = 61, int h = 37, TPixelFormat format = TPixelFormat::pf24bit) {
    // The pixels are drawn in 24 bits whatever format is asked for, because the loop writes three
    // bytes a pixel through ScanLine. The conversion to the requested format comes afterwards.
    auto image = std::make_unique<TBitmap>(w, h, TPixelFormat::pf24bit);
    // The fixed seed makes two calls with the same arguments give the same pixels, so a test can
    // ask for a fresh copy of a picture it has already changed.
    std::mt19937 random(7);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = image->ScanLine(y) + 3 * x;
            // At the default width the largest value is 60 * 4 + 7 = 247, which fits a byte. From
            // x = 63 on, the sum can pass 255 and the cast wraps it.
            p[0] = static_cast<uint8_t>(x * 4 + random() % 8);
            p[1] = static_cast<uint8_t>(y * 6);
            p[2] = static_cast<uint8_t>((x * y) % 256);
        }
    image->SetPixelFormat(format);
    TPicture picture;
    picture.SetGraphic(std::move(image));
    return picture;
}

// The photo.bmp passed on is just a name: the pixels come from the picture in memory, and the name
// decides the output's folder and stem. A different outcome is recorded as a failure but the path
// is still returned, so the caller carries on.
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

// The resolution fields of a file, read from its bytes as its format keeps
// them (JPEG and TIFF: dots per inch with the unit's code, PNG and BMP:
// pixels per metre), and the file without them: those fields zeroed, PNG's
// physical size chunk left out.
struct StatedResolution {
    uint32_t x = 0, y = 0;
    uint32_t denominator = 1; // TIFF's rationals are x / denominator, y / denominator
    int unit = -1;            // -1: the format has no unit or the file states none
    std::vector<uint8_t> rest;
};

// The at() calls throw on a truncated file, which fails the test instead of reading past the end.
uint32_t U16BE(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t{b.at(at)} << 8 | b.at(at + 1);
}
// The high half comes first: bytes 00 00 2E 23 give 0x2E23, which is 11811.
uint32_t U32BE(const std::vector<uint8_t>& b, size_t at) {
    return U16BE(b, at) << 16 | U16BE(b, at + 2);
}
uint32_t U16LE(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t{b.at(at + 1)} << 8 | b.at(at);
}
// The low half comes first: the same 11811 is stored as 23 2E 00 00.
uint32_t U32LE(const std::vector<uint8_t>& b, size_t at) {
    return U16LE(b, at + 2) << 16 | U16LE(b, at);
}

// The file is taken by value because the resolution is cut out of it in place. What remains is
// moved into rest, so two outputs can be compared for differences elsewhere.
StatedResolution ResolutionOf(OutputFormat format, std::vector<uint8_t> file) {
    StatedResolution r;
    // Zeroing keeps the length, so offsets read later from the same file still hold.
    const auto clear = [&](size_t at, size_t count) {
        std::fill_n(file.begin() + static_cast<std::ptrdiff_t>(at), count, uint8_t{0});
    };
    switch (format) {
    case OutputFormat::Jpeg: // the JFIF header right after the start of image
        // Start of image, the segment marker and its length take two bytes each, so the identifier
        // starts at byte 6. The explicit count of 5 keeps its closing zero in the comparison.
        EXPECT_EQ(std::string(file.begin() + 6, file.begin() + 11), std::string("JFIF\0", 5));
        r.unit = file.at(13);
        r.x = U16BE(file, 14);
        r.y = U16BE(file, 16);
        // One byte of unit and two 16-bit densities, bytes 13 to 17.
        clear(13, 5);
        break;
    case OutputFormat::Png:
        // Chunks follow the 8-byte signature. Each is a 4-byte length, a 4-byte type, the data and
        // a 4-byte checksum, hence the step of 12 + length.
        for (size_t at = 8; at + 12 <= file.size();) {
            const size_t length = U32BE(file, at);
            if (std::string(file.begin() + static_cast<std::ptrdiff_t>(at) + 4,
                            file.begin() + static_cast<std::ptrdiff_t>(at) + 8) == "pHYs") {
                r.x = U32BE(file, at + 8);
                r.y = U32BE(file, at + 12);
                r.unit = file.at(at + 16);
                // The whole chunk goes, checksum included, because a file written without a
                // resolution has no such chunk to compare with.
                file.erase(file.begin() + static_cast<std::ptrdiff_t>(at),
                           file.begin() + static_cast<std::ptrdiff_t>(at + 12 + length));
                break;
            }
            at += 12 + length;
        }
        break;
    case OutputFormat::Tif: {
        // The header's offset to the first directory is read low byte first, so this expects a
        // little-endian TIFF.
        const size_t ifd = U32LE(file, 4);
        for (size_t i = 0; i < U16LE(file, ifd); ++i) {
            // A 2-byte entry count comes before the 12-byte entries, whose value or offset is in
            // their last four bytes.
            const size_t entry = ifd + 2 + 12 * i;
            const uint32_t tag = U16LE(file, entry), value = U32LE(file, entry + 8);
            if (tag == 282 || tag == 283) {
                (tag == 282 ? r.x : r.y) = U32LE(file, value);
                r.denominator = U32LE(file, value + 4);
                // For tags 282 and 283 the value is an offset to an 8-byte rational. The rational
                // is zeroed and the entry pointing to it stays, as does the unit, so a moved
                // offset or changed unit still shows up in rest.
                clear(value, 8);
            } else if (tag == 296) {
                r.unit = static_cast<int>(value);
            }
        }
        break;
    }
    case OutputFormat::Bmp:
        // The 14-byte file header and 24 bytes of the info header come before the horizontal
        // figure, and the vertical one follows at 42.
        r.x = U32LE(file, 38);
        r.y = U32LE(file, 42);
        clear(38, 8);
        break;
    default:
        ADD_FAILURE() << "no resolution to read";
    }
    r.rest = std::move(file);
    return r;
}

// Rows are read as BGR whatever the bitmap's format, so a palette image is counted by the colours
// it shows, not by its indexes. Each colour is packed into one 24-bit number for the set.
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
    // Without this the limit of 256 below could hold for a picture that needed no reduction.
    ASSERT_GT(DistinctColors(photo.Bitmap()), 256u);
    ReduceTo256Colors(photo);
    EXPECT_EQ(photo.Bitmap().PixelFormat(), TPixelFormat::pf8bit);
    EXPECT_LE(photo.Bitmap().Palette().size(), 256u);
    EXPECT_EQ(photo.Width(), 61);

    TempDir dir;
    // A new picture, since the first one was reduced in place.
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
    // Encodes the same bitmap directly, so matching bytes show that the write step passed on the
    // quality and added nothing of its own.
    const auto encoded = [&](int quality) {
        TJPEGImage jpeg;
        jpeg.SetCompressionQuality(quality);
        jpeg.Assign(source.Bitmap());
        TMemoryStream bytes;
        jpeg.SaveToStream(bytes);
        return bytes.Data();
    };
    EXPECT_EQ(written, encoded(37));
    // Shows that quality changes the bytes at all; otherwise the match above would prove nothing.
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
    // The source was never saved here, so any entry in the folder would be left over from the
    // failed write.
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

// --dpi is written where each format keeps a resolution, and changes nothing
// else: without it each format states what it always has.
TEST(WriteSteps, TheResolutionAskedForIsWrittenWhereEachFormatKeepsOne) {
    const struct {
        OutputFormat format;
        bool perMetre; // PNG and BMP: pixels per metre
        int unit;      // the unit stated with --dpi
        StatedResolution byDefault;
    } cases[] = {
        {OutputFormat::Jpeg, false, 1, {1, 1, 1, 0, {}}},     // no unit, a 1:1 aspect
        {OutputFormat::Png, true, 1, {0, 0, 1, -1, {}}},      // no physical size chunk
        {OutputFormat::Tif, false, 2, {877, 877, 10, 2, {}}}, // 87.7 per inch
        {OutputFormat::Bmp, true, -1, {0, 0, 1, -1, {}}},     // none
    };
    TempDir dir;
    TPicture source = Photo(24, 16);
    const auto written = [&](OutputFormat format, int dpi) {
        ConversionSettings s;
        s.OutputFormat = format;
        s.Dpi = dpi;
        ScriptedPrompts prompts;
        const auto path = test::NamedOutput(dir / "photo.bmp", s);
        // Each format is written three times under one name. Removing the last output means the
        // bytes read back come from this run.
        std::filesystem::remove(path);
        EXPECT_EQ(test::ConvertNamed(s, source, dir / "photo.bmp", prompts), ConvertOutcome::Done);
        return ResolutionOf(format, ReadBytes(path));
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ExtensionOf(c.format));
        const StatedResolution none = written(c.format, 0);
        EXPECT_EQ(none.x, c.byDefault.x);
        EXPECT_EQ(none.y, c.byDefault.y);
        EXPECT_EQ(none.denominator, c.byDefault.denominator);
        EXPECT_EQ(none.unit, c.byDefault.unit);
        // 300 / 0.0254 = 11811.02, 72 / 0.0254 = 2834.65
        for (const auto& [dpi, perMetre] : {std::pair{300u, 11811u}, std::pair{72u, 2835u}}) {
            SCOPED_TRACE(dpi);
            const StatedResolution asked = written(c.format, static_cast<int>(dpi));
            // The 72 dpi case tells rounding from truncation, which would give 2834; 11811 comes
            // out either way.
            EXPECT_EQ(asked.x, c.perMetre ? perMetre : dpi);
            EXPECT_EQ(asked.y, c.perMetre ? perMetre : dpi);
            // For TIFF this is a change from the default 877/10 to a whole number over 1.
            EXPECT_EQ(asked.denominator, 1u);
            EXPECT_EQ(asked.unit, c.unit);
            EXPECT_TRUE(asked.rest == none.rest) << "more than the resolution changed";
        }
    }
}

TEST(WriteSteps, TargaRawAndPackedReadBackToTheSamePixels) {
    TempDir dir;
    TPicture source = Photo();
    for (OutputFormat format : {OutputFormat::Tga, OutputFormat::TgaRle}) {
        const auto path = Convert(dir, source, format);
        const auto bytes = ReadBytes(path);
        ASSERT_GT(bytes.size(), 18u);
        // Type 2 is uncompressed true colour and type 10 its run-length form.
        EXPECT_EQ(bytes[2], format == OutputFormat::Tga ? 2 : 10); // image type
        GraphicReaders::TTargaGraphic back;
        back.LoadFromFile(path);
        uint8_t a[3], b[3];
        // The row comes before the column: this is one pixel at y = 20, x = 30.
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
    // Both sides are expanded to BGR by the same reader, so the 16-bit source and the TIFF compare
    // by colour and not by storage.
    ReadRowBGR(source.Bitmap(), 7, 9, 1, a);
    ReadRowBGR(back, 7, 9, 1, b);
    EXPECT_EQ(std::vector<uint8_t>(a, a + 3), std::vector<uint8_t>(b, b + 3));
}

TEST(WriteSteps, PcxIsReducedToOnePlaneWithItsPalette) {
    TempDir dir;
    TPicture source = Photo();
    const auto bytes = ReadBytes(Convert(dir, source, OutputFormat::Pcx, true));
    // A 128-byte header, then at the end a marker byte and 256 three-byte colours, 769 bytes in
    // all.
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
    // The writer is called straight from the format table, so the exception for a picture without
    // pixels comes from the write step itself.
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
    // The mixed-case extension checks that the loader is chosen without regard to case.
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
        // The loaded graphic need not be a bitmap, so it is copied into one before its width is
        // checked.
        b.Assign(p.Graphic());
        EXPECT_EQ(b.Width(), 16) << name;
    }
    // A damaged file leaves the preview as it was.
    std::ofstream(dir / "bad.jpg") << "not a jpeg";
    EXPECT_THROW(LoadSourceImage(dir / "bad.jpg", preview), Exception);
    EXPECT_EQ(preview.Width(), 16);
}
