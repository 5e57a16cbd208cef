// The JPEG image kind over libjpeg-turbo: options, coding, errors.
#include "formats/jpeg/JpegImage.h"
#include "image/Bitmap.h"
#include "image/PixelRows.h"
#include "image/Registry.h"
#include "platform/Errors.h"
#include "platform/Stream.h"
#include "platform/Warnings.h"
#include "support/ReaderTests.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace vantile;

namespace {

using vantile::test::Load;

// Checks TJPEGImage from both sides: pictures drawn by Gradient are compressed through Encode,
// then the bytes are inspected directly or loaded again and decoded. Loading reads the header and
// can succeed for a file whose pixels are later refused, since decoding is asked for through
// Bitmap(). Depth, greyscale and scale can be changed between two such calls and shape the next
// result. Other tests feed in cut, damaged or oversized files and check the warnings and
// exceptions, and one has Pillow open a written file.
TBitmap Gradient(int w, int h, TPixelFormat format = TPixelFormat::pf24bit) {
    TBitmap b(w, h, TPixelFormat::pf24bit);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = b.ScanLine(y) + 3 * x;
            // The three channels follow different directions, so that swapped channels or axes
            // show up in a comparison. Bytes are in blue, green, red order. Dividing by the full
            // width keeps values below 255: with w = 40 the last column gives 39 x 255 / 40 = 248.
            p[0] = static_cast<uint8_t>(x * 255 / w);
            p[1] = static_cast<uint8_t>(y * 255 / h);
            p[2] = static_cast<uint8_t>((x + y) * 127 / (w + h));
        }
    // The loop above writes three bytes per pixel, so the picture is drawn in 24 bits first and
    // converted to the requested format afterwards.
    b.SetPixelFormat(format);
    return b;
}

// Compress is not called here, so the class must do the compression itself by the time the stream
// is saved.
std::vector<uint8_t> Encode(const TBitmap& b, int quality, TJPEGPixelFormat depth) {
    TJPEGImage jpeg;
    jpeg.SetPixelFormat(depth);
    jpeg.SetCompressionQuality(quality);
    jpeg.Assign(b);
    TMemoryStream out;
    jpeg.SaveToStream(out);
    return out.Data();
}

// A plain search for two bytes, with no parsing of segments. Inside coded picture data JPEG puts a
// zero after a 0xFF value, so such data cannot be mistaken for a frame marker.
bool HasMarker(const std::vector<uint8_t>& data, uint8_t marker) {
    for (size_t i = 0; i + 1 < data.size(); ++i)
        if (data[i] == 0xFF && data[i + 1] == marker)
            return true;
    return false;
}

} // namespace

TEST(Jpeg, InitialOptions) {
    TJPEGImage jpeg;
    EXPECT_EQ(jpeg.CompressionQuality(), 90);
    EXPECT_FALSE(jpeg.Grayscale());
    EXPECT_EQ(jpeg.Performance(), TJPEGPerformance::BestQuality);
    EXPECT_EQ(jpeg.PixelFormat(), TJPEGPixelFormat::jf24Bit); // the display has 24 bits
    EXPECT_EQ(jpeg.Scale(), TJPEGScale::Full);
    EXPECT_TRUE(jpeg.Smoothing());
    EXPECT_FALSE(jpeg.ProgressiveEncoding());
}

TEST(Jpeg, WrittenFilesAreBaselineAndIndependentOfTheDepthSwitch) {
    const TBitmap image = Gradient(37, 23);
    // The depth setting concerns the decoded picture. It must not reach the encoder, so the two
    // files have to match byte for byte.
    const auto a = Encode(image, 75, TJPEGPixelFormat::jf24Bit);
    const auto b = Encode(image, 75, TJPEGPixelFormat::jf8Bit);
    EXPECT_EQ(a, b);
    // Quality 1 is the hard case for a baseline frame. libjpeg scales its tables by 50 there, so
    // an entry of 16 becomes 800, and unless it is held to 255 the frame turns into an extended
    // one, 0xC1.
    for (int quality : {1, 100}) {
        const auto data = Encode(image, quality, TJPEGPixelFormat::jf24Bit);
        EXPECT_TRUE(HasMarker(data, 0xC0)) << quality; // baseline frame
        EXPECT_FALSE(HasMarker(data, 0xC2)) << quality;
        EXPECT_TRUE(HasMarker(data, 0xE0)) << quality; // JFIF
    }
}

TEST(Jpeg, IndexedSourcesBecomeColorJpegs) {
    TBitmap grey(16, 8, TPixelFormat::pf8bit);
    std::vector<TRGB> ramp(256);
    for (int i = 0; i < 256; ++i)
        ramp[static_cast<size_t>(i)] = TRGB{uint8_t(i), uint8_t(i), uint8_t(i)};
    grey.SetPalette(ramp);
    // The palette is pure grey and the 8-bit depth is set, yet the file must have three
    // components: the writer does not look for grey pictures on its own.
    const auto data = Encode(grey, 90, TJPEGPixelFormat::jf8Bit);
    const JpegHeader header = ReadJpegHeader(data.data(), data.size());
    EXPECT_EQ(header.components, 3);
    EXPECT_FALSE(header.grayscale);
    EXPECT_EQ(header.width, 16);
}

TEST(Jpeg, EmptyImageGivesAnEmptyFile) {
    // A picture without pixels gives zero bytes and no exception. Loading zero bytes is not the
    // reverse of this, as ErrorsCarryTheirMessages expects an EJPEG for it.
    EXPECT_TRUE(Encode(TBitmap(), 90, TJPEGPixelFormat::jf24Bit).empty());
}

TEST(Jpeg, DecodesToTrueColorOrQuantisedImages) {
    const TBitmap image = Gradient(40, 30);
    const auto data = Encode(image, 100, TJPEGPixelFormat::jf24Bit);
    TJPEGImage jpeg = Load<TJPEGImage>(data);
    EXPECT_EQ(jpeg.Width(), 40);
    EXPECT_EQ(jpeg.Height(), 30);
    const TBitmap& decoded = jpeg.Bitmap();
    EXPECT_EQ(decoded.PixelFormat(), TPixelFormat::pf24bit);
    uint8_t original[3], back[3];
    // Reads one pixel at row 20, column 30. Gradient put blue 30 x 255 / 40 = 191, green 20 x 255
    // / 30 = 170 and red 50 x 127 / 70 = 90 there, far enough apart for a tolerance of 4 to reveal
    // swapped channels.
    ReadRowBGR(image, 20, 30, 1, original);
    ReadRowBGR(decoded, 20, 30, 1, back);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(original[k], back[k], 4); // blue, green, red in their places

    // An option changed after a decode must take effect on the next Bitmap() call without loading
    // the file again. The earlier reference is not used past this point.
    jpeg.SetPixelFormat(TJPEGPixelFormat::jf8Bit);
    const TBitmap& quantised = jpeg.Bitmap();
    EXPECT_EQ(quantised.PixelFormat(), TPixelFormat::pf8bit);
    EXPECT_LE(quantised.Palette().size(), 236u);

    jpeg.SetPixelFormat(TJPEGPixelFormat::jf24Bit);
    // Greyscale decides the result even though 24 bits are asked for: the picture comes out in 8
    // bits with a palette of greys.
    jpeg.SetGrayscale(true);
    EXPECT_EQ(jpeg.Bitmap().PixelFormat(), TPixelFormat::pf8bit);
    for (const TRGB& c : jpeg.Bitmap().Palette())
        ASSERT_TRUE(c.r == c.g && c.g == c.b);

    jpeg.SetGrayscale(false);
    // A quarter of the 40 columns gives a width of 10.
    jpeg.SetScale(TJPEGScale::Quarter);
    EXPECT_EQ(jpeg.Bitmap().Width(), 10);
}

TEST(Jpeg, DataThatEndEarlyOrCarryStrayBytesDecodeWithAWarning) {
    const std::vector<uint8_t> whole = Encode(Gradient(64, 64), 90, TJPEGPixelFormat::jf24Bit);
    // Sixty per cent of the bytes keeps the headers and part of the picture data, so there is
    // something to decode before the data run out.
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + whole.size() * 6 / 10);
    std::vector<uint8_t> stray = whole;
    stray.insert(stray.end() - 2, {1, 2, 3}); // before the end-of-image marker
    const struct {
        const char* name;
        std::vector<uint8_t> file;
        std::vector<std::string> warnings;
    } cases[] = {
        {"whole", whole, {}},
        {"cut short", cut, {kJpegDataIncomplete}},
        {"stray bytes before a marker", stray, {kJpegDataDamaged}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The collector must exist before the file is loaded and decoded to receive the warnings.
        // The lists are compared whole, so calling Bitmap() twice must not report the same damage
        // twice.
        WarningCollector collector;
        const TJPEGImage jpeg = Load<TJPEGImage>(c.file);
        EXPECT_EQ(jpeg.Bitmap().Width(), 64);
        EXPECT_EQ(jpeg.Bitmap().Height(), 64);
        EXPECT_EQ(collector.Warnings(), c.warnings);
    }
}

TEST(Jpeg, ErrorsCarryTheirMessages) {
    TJPEGImage jpeg;
    try {
        // The start-of-image marker is present but no frame follows, so the failure comes from
        // libjpeg and its text appears behind the French prefix and the code.
        Load<TJPEGImage>({0xFF, 0xD8, 0xFF, 0x00, 1, 2, 3});
        FAIL();
    } catch (const EJPEG& e) {
        EXPECT_EQ(e.Message(), "Erreur JPEG #" + std::to_string(e.Code()) +
                                   " : JPEG datastream contains no image");
        EXPECT_GT(e.Code(), 0);
    }
    EXPECT_THROW(Load<TJPEGImage>({}), EJPEG);
    try {
        jpeg.SetWidth(10);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Impossible de modifier la taille d'une image JPEG");
    }
    // The limits themselves are valid, since an earlier test encodes at 1 and at 100. The values
    // just outside must raise an error and not be clamped.
    EXPECT_THROW(jpeg.SetCompressionQuality(0), ERangeError);
    EXPECT_THROW(jpeg.SetCompressionQuality(101), ERangeError);
}

// A multi-scan file keeps every coefficient until the last scan, so its
// declared size must be refused before libjpeg allocates for it.
TEST(Jpeg, OversizedHeadersAreRefusedBeforeDecoding) {
    for (const bool progressive : {false, true}) {
        TJPEGImage source;
        source.SetProgressiveEncoding(progressive);
        source.Assign(Gradient(16, 16));
        TMemoryStream out;
        source.SaveToStream(out);
        std::vector<uint8_t> data = out.Data();
        // The marker has to match the encoding chosen above, because the search below runs until
        // it meets it.
        const uint8_t sof = progressive ? 0xC2 : 0xC0;
        size_t at = 0;
        while (!(data[at] == 0xFF && data[at + 1] == sof))
            ++at;
        // The height stands five bytes after the start of the marker, behind marker, length and
        // precision, and the width two bytes later. Together they claim 3.6 billion pixels, over
        // 10 GB at three bytes each.
        for (const size_t field : {at + 5, at + 7}) { // height, then width: 60000
            data[field] = 0xEA;
            data[field + 1] = 0x60;
        }
        for (const TJPEGPixelFormat depth : {TJPEGPixelFormat::jf24Bit, TJPEGPixelFormat::jf8Bit}) {
            TJPEGImage jpeg = Load<TJPEGImage>(data);
            // Loading succeeds and reports the claimed size. The refusal belongs to Bitmap(),
            // where memory for the pixels would be needed.
            EXPECT_EQ(jpeg.Width(), 60000);
            jpeg.SetProgressiveDisplay(true);
            jpeg.SetPixelFormat(depth);
            EXPECT_THROW((void)jpeg.Bitmap(), EOutOfMemory) << progressive;
        }
    }
}

TEST(Jpeg, AssigningToARasterImageDecodes) {
    const auto data = Encode(Gradient(12, 9), 90, TJPEGPixelFormat::jf24Bit);
    TJPEGImage jpeg = Load<TJPEGImage>(data);
    TBitmap bitmap;
    // The target starts empty and takes its size and format from the decoded JPEG.
    bitmap.Assign(&jpeg);
    EXPECT_EQ(bitmap.Width(), 12);
    EXPECT_EQ(bitmap.PixelFormat(), TPixelFormat::pf24bit);
}

TEST(Jpeg, PillowReadsWhatWeWrite) {
    if (std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") != 0)
        GTEST_SKIP() << "Pillow (python3-pil) is not installed";
    vantile::test::TempDir dir("vantile-jpeg");
    TMemoryStream(Encode(Gradient(33, 17), 85, TJPEGPixelFormat::jf24Bit))
        .SaveToFile(dir / "a.jpg");
    const std::string command = "/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" +
                                (dir / "a.jpg").string() +
                                "'); assert im.size == (33, 17) and im.mode == 'RGB'\"";
    // A failed assert makes Python exit with a non-zero status, which is how its verdict gets back
    // to this test.
    EXPECT_EQ(std::system(command.c_str()), 0);
}
