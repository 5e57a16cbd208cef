// Photos stored on their side: the eight pixel transforms, reading the EXIF
// and TIFF orientation, and loading, describing and converting them upright.
#include "photo/Orientation.h"
#include "cli/CliRun.h"
#include "convert/Settings.h"
#include "convert/SourceOrientation.h"
#include "convert/UprightSource.h"
#include "formats/jpeg/JpegImage.h"
#include "formats/jpeg/JpegMetadata.h"
#include "image/Bitmap.h"
#include "image/Picture.h"
#include "image/PixelRows.h"
#include "photo/ExifOrientation.h"
#include "platform/Stream.h"
#include "support/SharedFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using namespace vantile;
using vantile::test::TempDir;
using Bytes = std::vector<uint8_t>;

namespace {

// Pixel i of a test image, as B, G, R.
std::array<uint8_t, 3> Color(int i) {
    // The blue byte alone tells the 26 letters apart, as 25 * 10 = 250 still fits. Green may wrap
    // around, and larger images simply repeat colours. Pixel 1, the letter 'b', is 10, 21, 199.
    return {static_cast<uint8_t>(i * 10), static_cast<uint8_t>(i * 20 + 1),
            static_cast<uint8_t>(200 - i)};
}

// A width x height 24-bit image whose pixels are 'a', 'b', ... row by row.
TBitmap Letters(int width, int height) {
    TBitmap b(width, height, TPixelFormat::pf24bit);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto c = Color(y * width + x);
            std::copy(c.begin(), c.end(), b.ScanLine(y) + 3 * x);
        }
    return b;
}

// The image's rows as letters, separated by '/'.
std::string Spell(const TBitmap& b) {
    std::string text;
    // Rows are read as B, G, R whatever the image's own format is, so indexed images can be
    // spelled as well.
    std::vector<uint8_t> row(3 * static_cast<size_t>(b.Width()));
    for (int y = 0; y < b.Height(); ++y) {
        if (y > 0)
            text += '/';
        ReadRowBGR(b, y, 0, b.Width(), row.data());
        for (int x = 0; x < b.Width(); ++x) {
            // A colour that matches no letter stays '?'. The match is exact, so this works for
            // images kept without loss; decoded JPEG photos are compared by MeanDifference
            // instead.
            char letter = '?';
            for (int i = 0; i < 26; ++i)
                if (Color(i) == std::array<uint8_t, 3>{row[3 * x], row[3 * x + 1], row[3 * x + 2]})
                    letter = static_cast<char>('a' + i);
            text += letter;
        }
    }
    return text;
}

struct TransformCase {
    int value;
    const char* upright; // of the stored image abc/def
};

// Values 5 to 8 swap the sides, so two rows of three become three rows of two. For 6, a quarter
// turn clockwise, the left column read from the bottom up becomes the top row: a over d gives
// "da".
constexpr TransformCase kTransforms[] = {
    {1, "abc/def"},  {2, "cba/fed"},  {3, "fed/cba"},  {4, "def/abc"},
    {5, "ad/be/cf"}, {6, "da/eb/fc"}, {7, "fc/eb/da"}, {8, "cf/be/ad"},
};

TEST(Orientation, TurnsEveryStoredOrientationUpright) {
    for (const TransformCase& c : kTransforms) {
        SCOPED_TRACE(c.value);
        TBitmap image = Letters(3, 2);
        // The two resolutions differ so that a swap can be seen: when width and height trade
        // places, the horizontal 100 has to become 200.
        image.SetBmpInfo({100, 200, 0, 0});
        const TOrientation orientation = OrientationFromValue(c.value);
        ApplyOrientation(image, orientation);
        EXPECT_EQ(Spell(image), c.upright);
        EXPECT_EQ(image.PixelFormat(), TPixelFormat::pf24bit);
        EXPECT_EQ(SwapsSides(orientation), c.value >= 5);
        EXPECT_EQ(image.BmpInfo().xPelsPerMeter, c.value >= 5 ? 200 : 100);
    }
}

TEST(Orientation, KeepsIndexedImagesIndexedWithTheirPalette) {
    // A 4-bit image goes through the packed path, an 8-bit one through bytes.
    for (const TPixelFormat format : {TPixelFormat::pf4bit, TPixelFormat::pf8bit}) {
        TBitmap image(3, 2, format);
        std::vector<TRGB> palette;
        for (int i = 0; i < 16; ++i) {
            const auto c = Color(i);
            // Color gives B, G, R and the palette entry takes red first, so the order is reversed.
            palette.push_back(TRGB{c[2], c[1], c[0]});
        }
        image.SetPalette(palette);
        for (int y = 0; y < 2; ++y) {
            // Row 0 holds the indices 0, 1, 2 and row 1 holds 3, 4, 5, which the palette turns
            // into the letters a to f.
            const uint8_t indices[3] = {uint8_t(3 * y), uint8_t(3 * y + 1), uint8_t(3 * y + 2)};
            WriteRowIndices(image, y, 0, 3, indices);
        }
        // Checks the starting image first, so that a fault in writing indices or in the palette is
        // not taken for a wrong turn.
        ASSERT_EQ(Spell(image), "abc/def");
        for (const TransformCase& c : kTransforms) {
            SCOPED_TRACE(testing::Message() << c.value << " in " << BitsPerPixelOf(format));
            // ApplyOrientation changes the image in place, so each value starts from a fresh copy.
            TBitmap turned = image;
            ApplyOrientation(turned, OrientationFromValue(c.value));
            EXPECT_EQ(turned.PixelFormat(), format);
            EXPECT_EQ(turned.Palette(), image.Palette());
            EXPECT_EQ(Spell(turned), c.upright);
        }
    }
}

TEST(Orientation, ValuesOutsideOneToEightLeaveThePixelsAlone) {
    for (const int value : {0, 9, -1, 65535}) {
        TBitmap image = Letters(3, 2);
        ApplyOrientation(image, OrientationFromValue(value));
        EXPECT_EQ(Spell(image), "abc/def");
    }
}

// Bytes of a TIFF structure in either byte order.
struct TiffBytes {
    bool bigEndian;
    // The bytes written so far. Callers also append to it directly for data without a byte order,
    // such as pixels.
    Bytes b;

    // Only the low 16 bits are written; anything above them is dropped by the casts.
    void Put16(uint32_t v) {
        if (bigEndian)
            b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)});
        else
            b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)});
    }
    void Put32(uint32_t v) {
        // The halves go out in the same order as the bytes within them: 8 becomes 00 00 00 08
        // big-endian and 08 00 00 00 little-endian.
        Put16(bigEndian ? v >> 16 : v & 0xFFFF);
        Put16(bigEndian ? v & 0xFFFF : v >> 16);
    }
    // The byte order, 42 and the first directory right after the header.
    void Header() {
        const uint8_t order = bigEndian ? 'M' : 'I';
        b.insert(b.end(), {order, order});
        Put16(42);
        // Two bytes of order, two for 42 and four for this offset make 8, so the directory has to
        // be written straight after this call.
        Put32(8);
    }
};

// An EXIF block ("Exif\0\0" and a TIFF structure) whose first directory holds
// the orientation as a SHORT, in either byte order.
Bytes ExifBlock(uint16_t orientation, bool bigEndian = false) {
    TiffBytes t{bigEndian, {}};
    t.Header();
    auto put16 = [&](uint32_t v) { t.Put16(v); };
    auto put32 = [&](uint32_t v) { t.Put32(v); };
    put16(1);   // one entry
    put16(274); // orientation
    put16(3);   // SHORT
    put32(1);
    // A single SHORT sits in the first two bytes of the four-byte value field, in either byte
    // order, and the rest is filled with zero.
    put16(orientation);
    put16(0);
    put32(0); // no next directory
    // The six bytes in front are zeroed, so copying the four letters leaves the two zeros that end
    // the signature. The whole block is 6 + 8 + 2 + 12 + 4 = 32 bytes.
    Bytes b(6 + t.b.size(), 0);
    const char signature[] = "Exif";
    std::copy(signature, signature + 4, b.begin());
    std::copy(t.b.begin(), t.b.end(), b.begin() + 6);
    return b;
}

// A small JPEG of the letters image with an EXIF block after an APP0 segment.
Bytes JpegWithExif(const TBitmap& image, const Bytes& exif) {
    TJPEGImage jpeg;
    jpeg.Assign(image);
    TMemoryStream out;
    jpeg.SaveToStream(out);
    Bytes file = out.Data();
    // The segment length counts its own two bytes but not the marker: a block of 32 bytes gives
    // 34, stored with the high byte first.
    Bytes segment{0xFF, 0xE1, uint8_t((exif.size() + 2) >> 8), uint8_t(exif.size() + 2)};
    segment.insert(segment.end(), exif.begin(), exif.end());
    // After SOI and the APP0 segment the encoder writes first, when there is one.
    const size_t at = file[3] == 0xE0 ? 4 + (size_t{file[4]} << 8 | file[5]) : 2;
    // An APP0 length of 16 puts the new segment at 20: two bytes of SOI, two of marker and the
    // sixteen the length covers. Without an APP0 it goes right after SOI.
    file.insert(file.begin() + static_cast<std::ptrdiff_t>(at), segment.begin(), segment.end());
    return file;
}

void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file can be read as soon as the function returns.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

TEST(ExifOrientation, ReadsTheOrientationOfEitherByteOrder) {
    for (const bool bigEndian : {false, true})
        for (uint16_t value = 1; value <= 8; ++value)
            EXPECT_EQ(ExifBlockOrientation(ExifBlock(value, bigEndian)),
                      static_cast<TOrientation>(value));
    // Numbers outside 1 to 8 are read from a well-formed block and still count as upright.
    EXPECT_EQ(ExifBlockOrientation(ExifBlock(9)), TOrientation::Upright);
    EXPECT_EQ(ExifBlockOrientation(ExifBlock(0)), TOrientation::Upright);
}

TEST(ExifOrientation, DamagedBlocksCountAsUpright) {
    // The entry ends at byte 28, so each length from 0 to 27 is tried. The last four bytes, the
    // offset of a next directory, are not needed to find the orientation and are left out of the
    // loop.
    const Bytes whole = ExifBlock(6);
    // Cut anywhere before the end of the orientation entry.
    for (size_t size = 0; size < 6 + 8 + 2 + 12; ++size)
        EXPECT_EQ(ExifBlockOrientation({whole.data(), size}), TOrientation::Upright) << size;
    Bytes wrongHeader = whole;
    wrongHeader[0] = 'X';
    EXPECT_EQ(ExifBlockOrientation(wrongHeader), TOrientation::Upright);
    Bytes farOffset = whole;
    // Byte 10 is the low byte of the directory offset: six bytes of signature, then four of order
    // and 42. Changing 8 to 240 points far past the 32 bytes of the block.
    farOffset[10] = 0xF0; // the first directory beyond the block
    EXPECT_EQ(ExifBlockOrientation(farOffset), TOrientation::Upright);
}

TEST(ExifOrientation, FindsTheExifSegmentOfAJpegFile) {
    const Bytes file = JpegWithExif(Letters(3, 2), ExifBlock(6));
    TMemoryStream stream(file);
    EXPECT_EQ(FindJpegExifBlock(stream), ExifBlock(6));
    // A second stream over the same bytes, so that this reading starts at the beginning whatever
    // position the first one ended at.
    TMemoryStream again(file);
    EXPECT_EQ(StoredOrientation(again), TOrientation::Rotate90Clockwise);

    // Cut inside the segment, or not a JPEG file at all: nothing found.
    for (const size_t size : {3, 25, 40}) {
        TSpanStream cut(std::span<const uint8_t>(file.data(), size));
        EXPECT_TRUE(FindJpegExifBlock(cut).empty()) << size;
    }
    const Bytes bmp{'B', 'M', 0, 0};
    TSpanStream notJpeg(bmp);
    EXPECT_EQ(StoredOrientation(notJpeg), TOrientation::Upright);
}

// A 3 x 2 RGB TIFF of the letters image with an orientation tag.
Bytes TiffWithOrientation(uint16_t orientation, bool bigEndian) {
    TiffBytes t{bigEndian, {}};
    t.Header();
    auto put16 = [&](uint32_t v) { t.Put16(v); };
    auto put32 = [&](uint32_t v) { t.Put32(v); };
    struct Entry {
        uint16_t tag, type;
        uint32_t count, value;
    };
    const uint32_t entries = 11;
    // The directory takes 2 + 11 * 12 + 4 = 138 bytes after the header, so the three bit depths
    // start at 146 and the pixels at 152. The entry count must match the table below, or both
    // offsets point to the wrong place.
    const uint32_t bitsAt = 8 + 2 + entries * 12 + 4, pixelsAt = bitsAt + 6;
    // Tag, type, count and value, sorted by tag as TIFF requires. The three bit depths need six
    // bytes, too many for the value field, so that entry holds an offset. The strip is 3 * 2
    // pixels of three bytes, hence 18.
    const Entry fields[] = {{256, 3, 1, 3},           {257, 3, 1, 2}, {258, 3, 3, bitsAt},
                            {259, 3, 1, 1},           {262, 3, 1, 2}, {273, 4, 1, pixelsAt},
                            {274, 3, 1, orientation}, {277, 3, 1, 3}, {278, 3, 1, 2},
                            {279, 4, 1, 18},          {284, 3, 1, 1}};
    put16(entries);
    for (const Entry& e : fields) {
        put16(e.tag);
        put16(e.type);
        put32(e.count);
        // A lone SHORT belongs in the first half of the value field. Written as 32 bits in
        // big-endian order, it would land in the second half and read back as 0.
        if (e.type == 3 && e.count == 1) {
            put16(e.value);
            put16(0);
        } else {
            put32(e.value);
        }
    }
    // From here the order must follow the offsets computed above: the end of the directory, the
    // bit depths, then the pixels.
    put32(0);
    for (int i = 0; i < 3; ++i)
        put16(8);
    for (int i = 0; i < 6; ++i) {
        const auto c = Color(i);
        // TIFF stores red first, so the B, G, R bytes of Color are reversed.
        t.b.insert(t.b.end(), {c[2], c[1], c[0]});
    }
    return t.b;
}

TEST(UprightSource, TurnsTiffFilesByTheirOrientationTag) {
    TempDir dir;
    for (const bool bigEndian : {false, true})
        for (const TransformCase& c : kTransforms) {
            SCOPED_TRACE(testing::Message() << c.value << (bigEndian ? " MM" : " II"));
            const auto path = dir / "stored.tif";
            WriteFile(path, TiffWithOrientation(static_cast<uint16_t>(c.value), bigEndian));
            TPicture picture;
            LoadUprightSource(path, picture, ConversionSettings{});
            EXPECT_EQ(Spell(picture.Bitmap()), c.upright);
            ConversionSettings asStored;
            // The default settings turn the photo; with this off, the same file must load as
            // stored, which shows that the turn comes from the setting and not from the TIFF
            // decoder.
            asStored.AutoOrient = false;
            LoadUprightSource(path, picture, asStored);
            EXPECT_EQ(Spell(picture.Bitmap()), "abc/def");
        }
}

struct CliResult {
    int status;
    std::string out;
};

CliResult RunCli(std::vector<std::string> args) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    // An empty input, so a command that reads it meets the end at once instead of waiting for a
    // terminal.
    std::FILE* in = std::tmpfile();
    cli::Console console{out, err, in, false, false, err};
    CliResult result{cli::Main(args, console), {}};
    // The output was written through this same handle, so it has to go back to the start before it
    // can be read.
    std::rewind(out);
    // The character is kept in an int, so that a byte of 0xFF is not mistaken for EOF.
    for (int c; (c = std::fgetc(out)) != EOF;)
        result.out += static_cast<char>(c);
    std::fclose(out);
    std::fclose(err);
    std::fclose(in);
    return result;
}

// The only file of a folder, loaded.
TBitmap OnlyOutput(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files.push_back(entry.path());
    // A function that returns a value cannot use ASSERT, so a wrong count is reported and the code
    // goes on. With no file the bitmap of an unloaded picture is returned, and the size checks in
    // the caller then fail as well.
    EXPECT_EQ(files.size(), 1u);
    TPicture picture;
    if (!files.empty())
        picture.LoadFromFile(files.front());
    return picture.Bitmap();
}

// A photo stored as a 64 x 48 landscape that is a portrait once turned (6).
TEST(UprightSource, FitsThePortraitInto800x600AfterTurningIt) {
    TempDir dir;
    const auto source = dir / "phone.jpg";
    WriteFile(source, JpegWithExif(Letters(64, 48), ExifBlock(6)));
    // Turned, the photo is 48 x 64 and the height limits it: 600 / 64 = 9.375, and 48 * 9.375 =
    // 450. As stored, 800 / 64 and 600 / 48 are both 12.5, so it fills the whole 800 x 600.
    const struct {
        std::vector<std::string> extra;
        int width, height;
        const char* size;
    } cases[] = {{{}, 450, 600, "48 x 64"}, {{"--no-auto-orient"}, 800, 600, "64 x 48"}};
    for (const auto& c : cases) {
        // A new folder for each case, because OnlyOutput expects to find exactly one file.
        TempDir out;
        std::vector<std::string> args{"--size", "800x600", "-o", out.Path().string()};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        args.push_back(source.string());
        ASSERT_EQ(RunCli(args).status, 0);
        const TBitmap converted = OnlyOutput(out.Path());
        EXPECT_EQ(converted.Width(), c.width);
        EXPECT_EQ(converted.Height(), c.height);

        std::vector<std::string> describe{"--describe"};
        describe.insert(describe.end(), c.extra.begin(), c.extra.end());
        describe.push_back(source.string());
        const CliResult described = RunCli(describe);
        EXPECT_EQ(described.status, 0);
        // The description gives the size of the source, not of the converted image, and has to
        // follow the same setting as the conversion.
        EXPECT_NE(described.out.find(c.size), std::string::npos) << described.out;
    }
}

// Mean absolute difference of two images' B, G, R bytes.
double MeanDifference(const TBitmap& a, const TBitmap& b) {
    // Both row buffers take the width of the first image, so the two images must be of equal size;
    // the test below asserts that before it calls this. The bytes are subtracted as int, so a
    // negative difference does not wrap around.
    std::vector<uint8_t> ra(3 * static_cast<size_t>(a.Width())), rb(ra.size());
    double total = 0;
    for (int y = 0; y < a.Height(); ++y) {
        ReadRowBGR(a, y, 0, a.Width(), ra.data());
        ReadRowBGR(b, y, 0, b.Width(), rb.data());
        for (size_t i = 0; i < ra.size(); ++i)
            total += std::abs(ra[i] - rb[i]);
    }
    return total / (static_cast<double>(ra.size()) * a.Height());
}

TEST(UprightSource, EveryOrientationPhotoComesOutLikeItsUprightOne) {
    VANTILE_REQUIRE_SHARED("photos/orientation");
    const auto folder = vantile::test::SharedPath("photos/orientation");
    for (const char* shape : {"landscape", "portrait"}) {
        TPicture upright;
        LoadUprightSource(folder / (std::string(shape) + "_1.jpg"), upright, ConversionSettings{});
        const TBitmap& reference = upright.Bitmap();
        // The photo with value 2, kept as a second reference. It is a copy because the picture it
        // comes from ends with each pass of the loop, and the loop starts at 2, so it is filled
        // before the others need it.
        TBitmap secondTurned;
        for (int value = 2; value <= 8; ++value) {
            SCOPED_TRACE(testing::Message() << shape << "_" << value);
            TPicture turned;
            LoadUprightSource(folder / (std::string(shape) + "_" + std::to_string(value) + ".jpg"),
                              turned, ConversionSettings{});
            ASSERT_EQ(turned.Bitmap().Width(), reference.Width());
            ASSERT_EQ(turned.Bitmap().Height(), reference.Height());
            const double difference = MeanDifference(turned.Bitmap(), reference);
            // Leaves the measured value in the test report, so the distance to the limits can be
            // read even when the test passes.
            RecordProperty(std::string(shape) + "_" + std::to_string(value),
                           std::to_string(difference));
            // The _1 files were encoded apart from the others and differ from
            // them by about 15 levels on average; the others, made from one
            // picture, by about 3 among themselves. A wrong turn or mirror
            // differs by 40 levels and more.
            EXPECT_LT(difference, 25.0);
            // Two limits work together: 25 lies between the 15 of a different encoding and the 40
            // of a wrong turn, while 6 holds the photos made from one picture to a closer match.
            if (value == 2)
                secondTurned = turned.Bitmap();
            else
                EXPECT_LT(MeanDifference(turned.Bitmap(), secondTurned), 6.0);
        }
    }
}

} // namespace

namespace {

// A JPEG segment: marker, length, payload.
void AddSegment(Bytes& file, uint8_t marker, const Bytes& payload) {
    file.push_back(0xFF);
    file.push_back(marker);
    // The length includes its own two bytes, with the high byte first, so a payload may have at
    // most 65533 bytes.
    file.push_back(static_cast<uint8_t>((payload.size() + 2) >> 8));
    file.push_back(static_cast<uint8_t>((payload.size() + 2) & 0xFF));
    for (const uint8_t b : payload)
        file.push_back(b);
}

template <size_t N> Bytes Payload(const char (&id)[N], const Bytes& rest) {
    // N is the full length of the array, so the zero that closes a string literal goes into the
    // payload along with the id.
    Bytes payload(id, id + N);
    for (const uint8_t b : rest)
        payload.push_back(b);
    return payload;
}

Bytes IccChunk(int place, int count, const Bytes& data) {
    // After the id come the chunk's place, counted from 1, and the number of chunks, one byte
    // each.
    Bytes rest{static_cast<uint8_t>(place), static_cast<uint8_t>(count)};
    for (const uint8_t b : data)
        rest.push_back(b);
    return Payload(kJpegIccId, rest);
}

Bytes JpegHeaderWith(const std::vector<std::pair<uint8_t, Bytes>>& segments) {
    Bytes file{0xFF, 0xD8};
    for (const auto& [marker, payload] : segments)
        AddSegment(file, marker, payload);
    // A start-of-scan segment ends the header. No picture data follows, so these files serve for
    // reading metadata and cannot be decoded.
    AddSegment(file, 0xDA, Bytes{0, 0, 0});
    return file;
}

} // namespace

TEST(PhotoMetadata, ReadsEachKindOfSegmentAndJoinsTheProfileInOrder) {
    const Bytes exif = ExifBlock(3);
    const Bytes xmp = Payload(kJpegXmpId, Bytes{'<', 'x', '/', '>'});
    const Bytes iptc = Payload(kJpegIptcId, Bytes{'8', 'B', 'I', 'M'});
    // The second part of the profile comes before the first, so joining them in file order would
    // give 4, 5, 1, 2, 3. EXIF and XMP share the marker 0xE1 and can be told apart only by their
    // ids.
    const Bytes file = JpegHeaderWith({{0xE0, Bytes{'J', 'F', 'I', 'F', 0}},
                                       {0xE2, IccChunk(2, 2, Bytes{4, 5})},
                                       {0xE1, exif},
                                       {0xE1, xmp},
                                       {0xE1, ExifBlock(6)}, // only the first counts
                                       {0xED, iptc},
                                       {0xE2, IccChunk(1, 2, Bytes{1, 2, 3})}});
    TMemoryStream stream(file);
    const TPhotoMetadata found = ReadJpegMetadata(stream);
    EXPECT_EQ(found.Exif, exif);
    // XMP, IPTC and EXIF are kept with their ids, as whole payloads. The profile alone loses its
    // id and numbering, since its parts have to join without a gap.
    EXPECT_EQ(found.Xmp, xmp);
    EXPECT_EQ(found.Iptc, iptc);
    EXPECT_EQ(found.IccProfile, (Bytes{1, 2, 3, 4, 5}));
}

TEST(PhotoMetadata, DropsAProfileWhoseChunksDoNotAddUp) {
    const std::vector<std::vector<std::pair<uint8_t, Bytes>>> damaged{
        {{0xE2, IccChunk(1, 2, Bytes{1})}},                                   // one missing
        {{0xE2, IccChunk(1, 1, Bytes{1})}, {0xE2, IccChunk(1, 1, Bytes{2})}}, // twice
        {{0xE2, IccChunk(0, 1, Bytes{1})}},                                   // place 0
        {{0xE2, IccChunk(2, 1, Bytes{1})}},                                   // beyond the count
        {{0xE2, IccChunk(1, 2, Bytes{1})}, {0xE2, IccChunk(2, 3, Bytes{2})}}, // counts differ
        {{0xE2, IccChunk(1, 1, Bytes{})}},                                    // empty chunk
    };
    for (size_t i = 0; i < damaged.size(); ++i) {
        TMemoryStream stream(JpegHeaderWith(damaged[i]));
        // A profile that cannot be put together is dropped as a whole and nothing is thrown: the
        // rest of the photo does not depend on it.
        EXPECT_TRUE(ReadJpegMetadata(stream).IccProfile.empty()) << i;
    }
}

TEST(PhotoMetadata, TravelsFromTheLoadedPhotoToTheWorkingImage) {
    TempDir dir;
    const auto source = dir.Path() / "photo.jpg";
    // Orientation 1 needs no turn, so the block can be expected back byte for byte.
    const Bytes exif = ExifBlock(1);
    const Bytes file = JpegWithExif(Letters(4, 3), exif);
    WriteFile(source, file);
    TPicture picture;
    LoadUprightSource(source, picture, ConversionSettings{});
    // Stops the test here on null, because the next line reads through the pointer.
    ASSERT_NE(picture.Metadata(), nullptr);
    EXPECT_EQ(picture.Metadata()->Exif, exif);
    picture.LoadFromFile(source);
    // A plain load into the same picture must not leave the metadata of the earlier load behind.
    EXPECT_EQ(picture.Metadata(), nullptr);
}
