// The PCX writer: run-length lines byte for byte, the header and the palette
// trailer, the 65535-byte pieces, the size limits, and the files read back by
// independent decoders.
#include "formats/pcx/PcxWriter.h"

#include "WriterTestSupport.h"
#include "image/Bitmap.h"
#include "image/Bmp.h"
#include "image/Picture.h"
#include "image/PixelRows.h"
#include "platform/ByteOrder.h"
#include "platform/Errors.h"
#include "platform/Stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace vantile::PCX {
namespace {

using Bytes = std::vector<uint8_t>;
using testing_support::DecodedImage;
using testing_support::TempFile;

// An image whose rows hold the given pixel bytes; the row padding stays zero.
TBitmap ImageOfRows(TPixelFormat format, int width, const std::vector<Bytes>& rows) {
    TBitmap image;
    image.SetPixelFormat(format);
    image.SetSize(width, static_cast<int>(rows.size()));
    // The copy does not check lengths, so a row must not hold more bytes than a scan line of this
    // width and format.
    for (size_t y = 0; y < rows.size(); ++y)
        std::copy(rows[y].begin(), rows[y].end(), image.ScanLine(static_cast<int>(y)));
    return image;
}

// The generator is seeded with a fixed number, so a given format and size produce the same pixels
// on each run and a failure can be repeated.
TBitmap RandomImage(TPixelFormat format, int width, int height, uint32_t seed = 9) {
    TBitmap image;
    image.SetPixelFormat(format);
    if (IsIndexed(format)) {
        std::vector<TRGB> palette(size_t{1} << BitsPerPixelOf(format));
        for (size_t i = 0; i < palette.size(); ++i)
            palette[i] = TRGB{uint8_t(i * 3), uint8_t(i * 101), uint8_t(255 - i)};
        image.SetPalette(palette);
    }
    image.SetSize(width, height);
    std::mt19937 random(seed);
    // Rounded up to whole bytes, without the scan line's own padding: 21 pixels take 3 bytes at 1
    // bit and 11 at 4 bits.
    const size_t rowBytes = (size_t(width) * image.BitsPerPixel() + 7) / 8;
    for (int y = 0; y < height; ++y)
        for (size_t i = 0; i < rowBytes;) {
            // About one draw in three starts a run of 1 to 80 equal bytes, long enough to pass the
            // 63-byte packet limit; the others give single bytes. The inner loop advances i and
            // stops at the row's end, so a run never spills into the next row.
            const size_t run = random() % 3 == 0 ? 1 + random() % 80 : 1;
            const uint8_t value = static_cast<uint8_t>(random());
            for (size_t k = 0; k < run && i < rowBytes; ++k)
                image.ScanLine(y)[i++] = value;
        }
    return image;
}

Bytes Build(const TBitmap& image) {
    TMemoryStream bitmapFile;
    WriteBmp(image, bitmapFile);
    TMemoryStream pcx;
    // EXPECT rather than ASSERT, because googletest's ASSERT macros return without a value and
    // cannot be used in a function that returns one.
    EXPECT_TRUE(BuildPcxImage(bitmapFile, pcx));
    return pcx.Data();
}

// The encoded rows: everything after the header, less an 8-bit trailer.
Bytes Rows(const Bytes& file, bool trailer) {
    // 769 is the marker byte plus 256 x 3 colour bytes. The caller has to say whether there is a
    // trailer; passing true for a 24-bit file would cut off pixel data.
    return Bytes(file.begin() + 128, file.end() - (trailer ? 769 : 0));
}

TEST(PcxWriter, RunsAreCodedInPacketsOf63) {
    struct Case {
        std::string name;
        Bytes pixels; // one 8-bit row; the line is padded to an even length with the row's zero
        Bytes coded;
    };
    // A packet is 0xC0 plus the count, then the value, and the count ends at 63: 130 bytes split
    // into 63 + 63 + 4, coded FF, FF, C4. A leftover single byte is written bare if it is below
    // 192, as the 7 is. From 192 up it would look like a count, so 200 becomes C1 200. The row of
    // 63 ends with a bare 0, its padding byte.
    const std::vector<Case> cases = {
        {"130 bytes of 5", Bytes(130, 5), {0xFF, 5, 0xFF, 5, 0xC4, 5}},
        {"a single 200", {200, 0}, {0xC1, 200, 0}},
        {"64 bytes of 200", Bytes(64, 200), {0xFF, 200, 0xC1, 200}},
        {"64 bytes of 7", Bytes(64, 7), {0xFF, 7, 7}},
        {"63 equal bytes", Bytes(63, 9), {0xFF, 9, 0}},
        {"62 equal bytes", Bytes(62, 9), {0xFE, 9}},
        {"single values below 192 stand alone", {1, 2, 191, 192}, {1, 2, 191, 0xC1, 192}},
    };
    for (const Case& c : cases) {
        const Bytes file =
            Build(ImageOfRows(TPixelFormat::pf8bit, static_cast<int>(c.pixels.size()), {c.pixels}));
        EXPECT_EQ(Rows(file, true), c.coded) << c.name;
    }
}

TEST(PcxWriter, ThreePlanesCodeRedGreenBlueLines) {
    // Pixels (red 1, green 2, blue 3) and (1, 5, 3), stored blue first.
    const Bytes file = Build(ImageOfRows(TPixelFormat::pf24bit, 2, {{3, 2, 1, 3, 5, 1}}));
    EXPECT_EQ(file[3], 8);
    EXPECT_EQ(file[65], 3);
    // The length is that of one plane's line, 2 bytes, not of the 6-byte pixel row.
    EXPECT_EQ(U16LE(file, 66), 2);
    EXPECT_EQ(Rows(file, false), (Bytes{0xC2, 1, 2, 5, 0xC2, 3})) << "and no trailer";

    // An odd width: each line ends with a zero past the last pixel.
    const Bytes odd = Build(ImageOfRows(TPixelFormat::pf24bit, 1, {{30, 20, 10}}));
    EXPECT_EQ(U16LE(odd, 66), 2);
    EXPECT_EQ(Rows(odd, false), (Bytes{10, 0, 20, 0, 30, 0}));
}

TEST(PcxWriter, RowsRunFromTheTopAndLinesAreCodedApart) {
    const Bytes file = Build(ImageOfRows(TPixelFormat::pf8bit, 2, {{1, 1}, {1, 1}, {2, 3}}));
    EXPECT_EQ(U16LE(file, 10), 2) << "Ymax";
    // The first two rows hold four equal bytes in succession, yet give two packets of 2 and not C4
    // 1: a run ends with its line.
    EXPECT_EQ(Rows(file, true), (Bytes{0xC2, 1, 0xC2, 1, 2, 3}));
}

TEST(PcxWriter, HeaderFields) {
    TBitmap image = RandomImage(TPixelFormat::pf8bit, 3, 7);
    image.SetBmpInfo({.xPelsPerMeter = 3780, .yPelsPerMeter = 0});
    const Bytes file = Build(image);
    const Bytes start = {10, 5, 1, 8, 0, 0, 0, 0, 2, 0, 6, 0};
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 12), start);
    EXPECT_EQ(U16LE(file, 12), 1025) << "3780 pixels a metre with the writer's own factor";
    EXPECT_EQ(U16LE(file, 14), 96) << "unknown: the display's pixels per inch";
    EXPECT_EQ(file[64], 0);
    EXPECT_EQ(file[65], 1);
    EXPECT_EQ(U16LE(file, 66), 4) << "3 bytes made even";
    EXPECT_EQ(U16LE(file, 68), 1);
    EXPECT_TRUE(std::all_of(file.begin() + 16, file.begin() + 64, [](uint8_t b) { return b == 0; }))
        << "no header colour map for 8 bits";
    EXPECT_TRUE(
        std::all_of(file.begin() + 70, file.begin() + 128, [](uint8_t b) { return b == 0; }));

    // The trailer: 12 and the 256 colours as red, green, blue.
    const Bytes trailer(file.end() - 769, file.end());
    EXPECT_EQ(trailer[0], 12);
    for (size_t i = 0; i < 256; ++i) {
        const TRGB c = image.Palette()[i];
        // Entry i lies at bytes 1 + 3i to 3 + 3i, so entry 255 ends at byte 768, the last of the
        // trailer.
        ASSERT_EQ(Bytes(trailer.begin() + 1 + 3 * i, trailer.begin() + 4 + 3 * i),
                  (Bytes{c.r, c.g, c.b}))
            << "entry " << i;
    }
}

TEST(PcxWriter, OneAndFourBitImagesCarryTheirColorsInTheHeader) {
    for (TPixelFormat format : {TPixelFormat::pf1bit, TPixelFormat::pf4bit}) {
        const TBitmap image = RandomImage(format, 21, 2);
        const Bytes file = Build(image);
        const int bits = BitsPerPixelOf(format);
        EXPECT_EQ(file[3], bits);
        EXPECT_EQ(file[65], 1) << "one packed plane";
        // 21 pixels take 3 bytes at 1 bit and 11 at 4 bits; made even, these are 4 and 12.
        EXPECT_EQ(U16LE(file, 66), bits == 1 ? 4 : 12) << "bytes per line, even";
        for (size_t i = 0; i < 16; ++i) {
            // A 1-bit image has two colours, but the header has room for 16, and the entries left
            // over must be black.
            const TRGB c = i < image.Palette().size() ? image.Palette()[i] : TRGB{};
            EXPECT_EQ(Bytes(file.begin() + 16 + 3 * i, file.begin() + 19 + 3 * i),
                      (Bytes{c.r, c.g, c.b}))
                << bits << " bits, entry " << i;
        }
    }
}

// Remembers the size of every write.
class TRecordingStream : public TMemoryStream {
public:
    // The size is noted before the bytes are passed on, so the data are stored as usual and the
    // same stream serves for checking both the pieces and their content.
    size_t Write(const void* buffer, size_t count) override {
        writes.push_back(count);
        return TMemoryStream::Write(buffer, count);
    }
    std::vector<size_t> writes;
};

// A plain decoder of one-plane run-length rows, to check the pieces join up.
Bytes DecodeLines(const Bytes& coded) {
    Bytes out;
    for (size_t i = 0; i < coded.size(); ++i) {
        if (coded[i] < 0xC0) {
            out.push_back(coded[i]);
            continue;
        }
        // The low six bits are the count and the next byte is the value, so C4 5 gives four 5s.
        // The extra step of i skips that value, which would otherwise be read as a packet of its
        // own. The input must not end after a count byte.
        out.insert(out.end(), coded[i] & 0x3F, coded[i + 1]);
        ++i;
    }
    return out;
}

TEST(PcxWriter, LongOutputIsWrittenIn65535BytePieces) {
    // Noise codes to more bytes than it holds: several pieces.
    TBitmap image = RandomImage(TPixelFormat::pf8bit, 400, 500);
    // The noise replaces the runs that RandomImage made. About a quarter of the bytes are 192 or
    // more and cost two bytes each, so 200000 pixels code to roughly 250000 bytes: three full
    // pieces and a shorter one.
    std::mt19937 random(1);
    for (int y = 0; y < 500; ++y)
        for (int x = 0; x < 400; ++x)
            image.ScanLine(y)[x] = static_cast<uint8_t>(random());
    TMemoryStream bitmapFile;
    WriteBmp(image, bitmapFile);
    TRecordingStream pcx;
    ASSERT_TRUE(BuildPcxImage(bitmapFile, pcx));
    // The header, the pieces, the trailer.
    ASSERT_GE(pcx.writes.size(), 5u);
    EXPECT_EQ(pcx.writes.front(), 128u);
    EXPECT_EQ(pcx.writes.back(), 769u);
    const std::vector<size_t> pieces(pcx.writes.begin() + 1, pcx.writes.end() - 1);
    // The last piece is left out here because it holds only the remainder.
    for (size_t i = 0; i + 1 < pieces.size(); ++i)
        EXPECT_EQ(pieces[i], 65535u) << "piece " << i;
    EXPECT_LT(pieces.back(), 65535u);

    // The pieces are cut by size, so a packet's count and value may fall into different ones;
    // decoding the joined data shows that nothing is lost at the seams.
    const Bytes lines = DecodeLines(Rows(pcx.Data(), true));
    // This has to stop the test on a mismatch, since the comparison below reads 400 bytes per row
    // from the decoded data. The width is even, so no padding byte shifts row y away from 400 * y.
    ASSERT_EQ(lines.size(), 400u * 500);
    for (int y = 0; y < 500; ++y)
        ASSERT_TRUE(std::equal(image.ScanLine(y), image.ScanLine(y) + 400, lines.begin() + 400 * y))
            << "row " << y;
}

TEST(PcxWriter, SavePcxFileWritesOnlySupportedDepths) {
    TempFile file("writer.pcx");
    TPicture picture;
    picture.SetGraphic(std::make_unique<TBitmap>(RandomImage(TPixelFormat::pf8bit, 5, 4)));
    EXPECT_TRUE(SavePcxFile(picture, file.Path()));
    const auto written = std::filesystem::file_size(file.Path());
    // 128 + 769 is a header and a trailer with no rows between them.
    EXPECT_GT(written, 128u + 769);

    // The path still holds the good 8-bit file, so an unchanged size shows that a refused depth
    // does not truncate or replace what is there.
    for (TPixelFormat format :
         {TPixelFormat::pf15bit, TPixelFormat::pf16bit, TPixelFormat::pf32bit}) {
        picture.SetGraphic(std::make_unique<TBitmap>(RandomImage(format, 5, 4)));
        EXPECT_FALSE(SavePcxFile(picture, file.Path())) << BitsPerPixelOf(format);
        EXPECT_EQ(std::filesystem::file_size(file.Path()), written) << "the file is left alone";
    }
    picture.SetGraphic(std::make_unique<TBitmap>());
    EXPECT_FALSE(SavePcxFile(picture, file.Path())) << "an empty image";

    // The other half of the same rule: where no file existed, a refusal must not leave an empty
    // one.
    TempFile none("never.pcx");
    picture.SetGraphic(std::make_unique<TBitmap>(RandomImage(TPixelFormat::pf32bit, 5, 4)));
    EXPECT_FALSE(SavePcxFile(picture, none.Path()));
    EXPECT_FALSE(std::filesystem::exists(none.Path()));
}

TEST(PcxWriter, RefusesImagesItsCountsCannotHold) {
    struct Case {
        TPixelFormat format;
        int width, height;
        bool refused;
    };
    // Both the last coordinate and the bytes per line must fit 16 bits. At 8 bits, 65535 pixels
    // are padded to a line of 65536 bytes, one too many, and a 24-bit plane line behaves alike. At
    // 1 bit, 65536 pixels need only 8192 bytes and end at coordinate 65535, so the coordinate sets
    // the limit there, as it does for the height.
    const std::vector<Case> cases = {
        {TPixelFormat::pf8bit, 65534, 1, false}, {TPixelFormat::pf8bit, 65535, 1, true},
        {TPixelFormat::pf24bit, 65535, 1, true}, {TPixelFormat::pf1bit, 65536, 1, false},
        {TPixelFormat::pf1bit, 65537, 1, true},  {TPixelFormat::pf8bit, 1, 65536, false},
        {TPixelFormat::pf8bit, 1, 65537, true},
    };
    for (const Case& c : cases) {
        TempFile file("large.pcx");
        TPicture picture;
        picture.SetGraphic(std::make_unique<TBitmap>(c.width, c.height, c.format));
        SCOPED_TRACE(testing::Message()
                     << BitsPerPixelOf(c.format) << " bits, " << c.width << " x " << c.height);
        if (!c.refused) {
            EXPECT_TRUE(SavePcxFile(picture, file.Path()));
            continue;
        }
        // Too large an image raises an exception, whereas an unsupported depth makes SavePcxFile
        // return false. Without the ADD_FAILURE, a call that returned normally would go unnoticed.
        try {
            SavePcxFile(picture, file.Path());
            ADD_FAILURE() << "written";
        } catch (const EInvalidGraphic& e) {
            // Each refused case breaks one limit only, so the height alone decides which message
            // is due.
            EXPECT_EQ(e.Message(), c.height > 65536 ? FormatMessage(kPcxTooHigh, c.height)
                                                    : FormatMessage(kPcxTooWide, c.width));
        }
        EXPECT_FALSE(std::filesystem::exists(file.Path()));
    }
}

void ExpectDecodesAs(const DecodedImage& decoded, const TBitmap& image) {
    // These ASSERTs leave only this helper, not the test that called it, but they keep the loop
    // from reading pixels of an image that was not decoded or has another size.
    ASSERT_TRUE(decoded.error.empty()) << decoded.error;
    ASSERT_EQ(decoded.width, image.Width());
    ASSERT_EQ(decoded.height, image.Height());
    Bytes bgr(size_t(image.Width()) * 3);
    int differing = 0;
    for (int y = 0; y < image.Height(); ++y) {
        ReadRowBGR(image, y, 0, image.Width(), bgr.data());
        for (int x = 0; x < image.Width(); ++x) {
            const uint8_t* got = decoded.At(x, y);
            // The decoder gives red, green, blue, alpha and the row buffer blue, green, red, hence
            // the crossed indexes. Differences are counted, so a bad file gives one failure
            // instead of one per pixel.
            differing += got[0] != bgr[3 * x + 2] || got[1] != bgr[3 * x + 1] ||
                         got[2] != bgr[3 * x] || got[3] != 255;
        }
    }
    EXPECT_EQ(differing, 0);
}

TEST(PcxWriter, FilesOpenInAnIndependentDecoder) {
    if (!testing_support::PillowAvailable())
        GTEST_SKIP() << "Pillow for /usr/bin/python3 (python3-pil) is not installed";
    // Odd and even widths; 4-bit packed planes are left to ImageMagick below.
    for (TPixelFormat format : {TPixelFormat::pf1bit, TPixelFormat::pf8bit, TPixelFormat::pf24bit})
        for (int width : {37, 38}) {
            TBitmap image = RandomImage(format, width, 11);
            // RandomImage would give two bluish colours; with plain black and white the result
            // does not depend on how a decoder treats the colour map of a 1-bit file.
            if (format == TPixelFormat::pf1bit)
                image.SetPalette(std::vector<TRGB>{{0, 0, 0}, {255, 255, 255}});
            TempFile file("writer.pcx");
            TPicture picture;
            picture.SetGraphic(std::make_unique<TBitmap>(image));
            ASSERT_TRUE(SavePcxFile(picture, file.Path()));
            SCOPED_TRACE(testing::Message() << BitsPerPixelOf(format) << " bits, width " << width);
            ExpectDecodesAs(testing_support::DecodeWithPillow(file.Path()), image);
        }
}

TEST(PcxWriter, FourBitFilesOpenInImageMagick) {
    if (!testing_support::ImageMagickAvailable())
        GTEST_SKIP() << "ImageMagick (/usr/bin/convert) is not installed";
    // 37 pixels take 19 bytes, padded to 20, so both the unused half byte and the padding byte
    // must be ignored by the decoder.
    const TBitmap image = RandomImage(TPixelFormat::pf4bit, 37, 11);
    TempFile file("writer4.pcx");
    TPicture picture;
    picture.SetGraphic(std::make_unique<TBitmap>(image));
    ASSERT_TRUE(SavePcxFile(picture, file.Path()));
    ExpectDecodesAs(testing_support::DecodeWithImageMagick(file.Path()), image);
}

} // namespace
} // namespace vantile::PCX
