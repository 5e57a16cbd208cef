// What a JPEG output keeps of its source's metadata: the EXIF block rewritten
// for the output (read back by Pillow), XMP and IPTC as they were, --strip,
// --strip-location, blocks dropped with a warning, and --keep-dates.
#include "convert/PlanRunner.h"
#include "convert/RunPlan.h"
#include "convert/Settings.h"
#include "convert/SourceLoading.h"
#include "formats/jpeg/JpegImage.h"
#include "formats/jpeg/JpegMetadata.h"
#include "image/Bitmap.h"
#include "image/MetadataBlocks.h"
#include "image/Picture.h"
#include "photo/MetadataRewrite.h"
#include "platform/ScriptedPrompts.h"
#include "platform/Stream.h"
#include "support/Files.h"
#include "support/SharedFiles.h"
#include "support/TempDir.h"
#include "unit/WriterTestSupport.h"

#include <gtest/gtest.h>

#include <libexif/exif-data.h>

#include <algorithm>
#include <fcntl.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace vantile;
using vantile::test::TempDir;
using Bytes = std::vector<uint8_t>;

namespace {

// One directory entry, its value already in the block's byte order.
struct Field {
    // Fields hold raw tag and type numbers, so a test can write entries without going through the
    // code under test.
    uint16_t tag, type;
    // The number of elements, not of bytes: three rationals have a count of 3 and a value of 24
    // bytes.
    uint32_t count;
    Bytes value;
};

// EXIF blocks laid out field by field in either byte order: IFD0, then the
// EXIF and GPS directories it points to, then IFD1 and its thumbnail.
class ExifBuilder {
public:
    explicit ExifBuilder(bool bigEndian) : big_(bigEndian) {}

    // Keeps just the low 16 bits of v. 0x0112 becomes 01 12 in a big-endian block and 12 01 in a
    // little-endian one.
    Bytes U16(uint32_t v) const {
        return big_ ? Bytes{uint8_t(v >> 8), uint8_t(v)} : Bytes{uint8_t(v), uint8_t(v >> 8)};
    }
    // Each half is already in the block's order, so only the order of the halves is left to
    // choose: 0x00008769 gives 00 00 87 69 or 69 87 00 00.
    Bytes U32(uint32_t v) const {
        Bytes high = U16(v >> 16), low = U16(v & 0xFFFF);
        Bytes b = big_ ? high : low;
        const Bytes& second = big_ ? low : high;
        b.insert(b.end(), second.begin(), second.end());
        return b;
    }
    Field Short(uint16_t tag, uint32_t v) const { return {tag, 3, 1, U16(v)}; }
    Field Long(uint16_t tag, uint32_t v) const { return {tag, 4, 1, U32(v)}; }
    // The closing zero belongs to the value and to the count, so "N" counts 2 and still fits
    // inside its entry.
    Field Ascii(uint16_t tag, const std::string& text) const {
        Bytes b(text.begin(), text.end());
        b.push_back(0);
        return {tag, 2, static_cast<uint32_t>(b.size()), b};
    }
    // The parts alternate numerator and denominator, so their number must be even. {48, 1, 51, 1,
    // 2904, 100} makes three rationals: 48, 51 and 29.04.
    Field Rationals(uint16_t tag, std::initializer_list<uint32_t> parts) const {
        Bytes b;
        for (const uint32_t p : parts) {
            const Bytes v = U32(p);
            b.insert(b.end(), v.begin(), v.end());
        }
        return {tag, 5, static_cast<uint32_t>(parts.size() / 2), b};
    }

    // Works in two passes: the sizes fix where each directory goes, then the directories are
    // written in that same order. An empty exif or gps list gets neither a pointer nor a
    // directory, and an empty thumbnail leaves out IFD1 altogether.
    Bytes Build(std::vector<Field> ifd0, const std::vector<Field>& exif,
                const std::vector<Field>& gps, const Bytes& thumbnail) const {
        // Pointers first as placeholders, so that the sizes count them.
        if (!exif.empty())
            ifd0.push_back(Long(0x8769, 0));
        if (!gps.empty())
            ifd0.push_back(Long(0x8825, 0));
        // The entry at index 1 must stay the thumbnail's offset, because it is patched by position
        // once that offset is known.
        std::vector<Field> ifd1{Short(0x0103, 6), Long(0x0201, 0),
                                Long(0x0202, static_cast<uint32_t>(thumbnail.size()))};
        // Offsets count from the TIFF header, which is 8 bytes long and follows the 6-byte Exif
        // prefix. In PhoneExif, IFD0 has 5 entries and 12 + 20 bytes of outside text, so its size
        // is 2 + 60 + 4 + 32 = 98. The EXIF directory then starts at 106, GPS at 168, IFD1 at 270
        // and the thumbnail at 312.
        const uint32_t exifAt = 8 + Size(ifd0);
        const uint32_t gpsAt = exifAt + (exif.empty() ? 0 : Size(exif));
        const uint32_t ifd1At = gpsAt + (gps.empty() ? 0 : Size(gps));
        const uint32_t thumbnailAt = ifd1At + Size(ifd1);
        // Replacing four bytes by four bytes leaves the sizes computed above valid.
        for (Field& f : ifd0)
            if (f.tag == 0x8769 || f.tag == 0x8825)
                f.value = U32(f.tag == 0x8769 ? exifAt : gpsAt);
        ifd1[1].value = U32(thumbnailAt);

        Bytes b{'E', 'x', 'i', 'f', 0, 0};
        const Bytes order = big_ ? Bytes{'M', 'M'} : Bytes{'I', 'I'};
        Append(b, order);
        Append(b, U16(42));
        Append(b, U32(8));
        // The link to the next directory is 0 without a thumbnail, which ends the chain at IFD0.
        Directory(b, ifd0, 8, thumbnail.empty() ? 0 : ifd1At);
        if (!exif.empty())
            Directory(b, exif, exifAt, 0);
        if (!gps.empty())
            Directory(b, gps, gpsAt, 0);
        if (!thumbnail.empty()) {
            Directory(b, ifd1, ifd1At, 0);
            Append(b, thumbnail);
        }
        return b;
    }

    static void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

private:
    // Bytes a value takes after its directory: none up to 4 bytes, otherwise its length rounded up
    // to even, so 5 becomes 6. Directory pads in the same way, and the two must agree or the later
    // offsets point to the wrong place.
    static uint32_t Outside(const Field& f) {
        return f.value.size() > 4 ? static_cast<uint32_t>((f.value.size() + 1) & ~size_t{1}) : 0;
    }
    // Two bytes for the entry count, 12 for each entry and 4 for the link to the next directory,
    // plus the values too long for their entries.
    static uint32_t Size(const std::vector<Field>& fields) {
        uint32_t size = 2 + 12 * static_cast<uint32_t>(fields.size()) + 4;
        for (const Field& f : fields)
            size += Outside(f);
        return size;
    }
    // Writes a directory at offset at (from the TIFF header) with its values after it.
    void Directory(Bytes& b, std::vector<Field> fields, uint32_t at, uint32_t next) const {
        // TIFF wants entries in ascending tag order. The list is a copy, so the order the caller
        // indexes by does not change.
        std::sort(fields.begin(), fields.end(),
                  [](const Field& x, const Field& y) { return x.tag < y.tag; });
        Append(b, U16(static_cast<uint32_t>(fields.size())));
        // The first outside value comes right after the link to the next directory. These offsets
        // are right only if b already holds at + 6 bytes on entry, as Build ensures by calling in
        // layout order.
        uint32_t data = at + 2 + 12 * static_cast<uint32_t>(fields.size()) + 4;
        Bytes outside;
        for (const Field& f : fields) {
            Append(b, U16(f.tag));
            Append(b, U16(f.type));
            Append(b, U32(f.count));
            if (f.value.size() <= 4) {
                // Short values sit at the start of the four-byte slot and are padded behind,
                // whatever the byte order: a big-endian SHORT 6 is stored as 00 06 00 00.
                Bytes inline_ = f.value;
                inline_.resize(4, 0);
                Append(b, inline_);
            } else {
                Append(b, U32(data));
                Append(outside, f.value);
                // The padding follows each value at once, so that the next one starts exactly
                // where data will point after the line below.
                outside.resize((outside.size() + 1) & ~size_t{1}, 0);
                data += Outside(f);
            }
        }
        // The link has to come between the entries and their outside values, which is why those
        // were gathered in a separate buffer.
        Append(b, U32(next));
        Append(b, outside);
    }

    bool big_;
};

// Draws a gradient that differs along both axes, so a picture that is turned or mirrored no longer
// has the same pixels. At 64 x 48 the channels stay in range: 63 * 4 = 252 and 47 * 5 = 235.
Bytes EncodedJpeg(int width, int height) {
    TBitmap image(width, height, TPixelFormat::pf24bit);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = image.ScanLine(y) + 3 * x;
            p[0] = static_cast<uint8_t>(x * 4);
            p[1] = static_cast<uint8_t>(y * 5);
            p[2] = static_cast<uint8_t>(200 - x);
        }
    TJPEGImage jpeg;
    jpeg.Assign(image);
    TMemoryStream out;
    jpeg.SaveToStream(out);
    return out.Data();
}

// A phone-like EXIF block: stored on its side (6), the stored size as SHORTs,
// a GPS position and a thumbnail.
Bytes PhoneExif(bool bigEndian) {
    const ExifBuilder e(bigEndian);
    return e.Build(
        {e.Ascii(0x010F, "VantileTest"), e.Short(0x0112, 6),
         e.Ascii(0x0132, "2024:05:01 10:20:30")},
        {e.Ascii(0x9003, "2024:05:01 10:20:30"), e.Short(0xA002, 64), e.Short(0xA003, 48)},
        {e.Ascii(0x0001, "N"), e.Rationals(0x0002, {48, 1, 51, 1, 2904, 100}), e.Ascii(0x0003, "E"),
         e.Rationals(0x0004, {2, 1, 17, 1, 4008, 100})},
        EncodedJpeg(8, 6));
}

// Takes the id as an array to copy all N characters, the closing zero of a string literal
// included. That zero is part of the segment's signature and would be lost through a plain char
// pointer.
template <size_t N> Bytes Payload(const char (&id)[N], const std::string& rest) {
    Bytes payload(id, id + N);
    // Zero bytes inside rest are copied like the others, provided the string was built with an
    // explicit length. kIptc does so with 24: 4 + 2 + 2 + 4 bytes of resource header and 12 of
    // data.
    for (const char c : rest)
        payload.push_back(static_cast<uint8_t>(c));
    return payload;
}

const Bytes kXmp = Payload(kJpegXmpId, "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                                       "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                                       "<rdf:Description rdf:about=\"\" "
                                       "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" "
                                       "xmp:CreatorTool=\"Vantile\"/></rdf:RDF></x:xmpmeta>");
// A Photoshop resource 0x0404 holding one IPTC caption (2:120).
const Bytes kIptc = Payload(kJpegIptcId, std::string("8BIM\x04\x04\0\0\0\0\0\x0C"
                                                     "\x1C\x02\x78\0\x07"
                                                     "Caption",
                                                     4 + 2 + 2 + 4 + 12));

// The JPEG file with the segments after its JFIF header.
Bytes JpegWith(const std::vector<std::pair<uint8_t, Bytes>>& segments, int width = 64,
               int height = 48) {
    const Bytes encoded = EncodedJpeg(width, height);
    // The first segment starts after the two-byte start marker, and its length field counts itself
    // but not its own marker. With a JFIF length of 16 the new segments go in at 4 + 16 = 20.
    const size_t at = 4 + (size_t{encoded[4]} << 8 | encoded[5]);
    Bytes file(encoded.begin(), encoded.begin() + static_cast<std::ptrdiff_t>(at));
    for (const auto& [marker, payload] : segments) {
        // The length field counts its own two bytes, so a payload may have at most 65533 bytes to
        // fit the 16 bits.
        const size_t length = payload.size() + 2;
        ExifBuilder::Append(file, {0xFF, marker, uint8_t(length >> 8), uint8_t(length & 0xFF)});
        ExifBuilder::Append(file, payload);
    }
    file.insert(file.end(), encoded.begin() + static_cast<std::ptrdiff_t>(at), encoded.end());
    return file;
}

void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
    test::WriteText(path, std::string(bytes.begin(), bytes.end()));
}

Bytes ReadFile(const std::filesystem::path& path) {
    const std::string text = test::ReadAll(path);
    return Bytes(text.begin(), text.end());
}

TPhotoMetadata MetadataOf(const std::filesystem::path& path) {
    TMemoryStream stream(ReadFile(path));
    return ReadJpegMetadata(stream);
}

struct Converted {
    FileResult result;
    // Taken from the plan, so it is set even when the conversion failed and wrote nothing there.
    std::filesystem::path output;
};

// Converts one file to JPEG in folder, through the run every front end uses.
Converted Convert(const std::filesystem::path& source, ConversionSettings settings,
                  const TempDir& folder, RunOptions options = {}) {
    // The settings are a copy: these three replace what the caller chose, and the rest goes
    // through as given.
    settings.OutputFormat = OutputFormat::Jpeg;
    settings.DestinationFolder = folder.Folder();
    settings.DestinationChosen = true;
    const std::filesystem::path sources[] = {source};
    ScriptedPrompts prompts;
    const RunReport report =
        CarryOutPlan(MakeRunPlan(settings, sources), settings, options, prompts);
    // at() throws if the run has no result or no planned item, which fails the test instead of
    // reading past the end.
    return {report.results.at(0), report.plan.at(0).output};
}

// What Pillow reads in a JPEG file's EXIF block.
struct PillowExif {
    int width = 0, height = 0;
    int orientation = 0;               // 0 when absent
    int pixelX = 0, pixelY = 0;        // 0 when absent
    int gpsFields = 0, ifd1Fields = 0; // entries of the GPS directory and of IFD1
    // A single word, "-" when absent, because it is read back with a stream extraction that stops
    // at spaces.
    std::string make;
};

// Reads all the files in one Python process and returns one entry per file, in the order given.
std::vector<PillowExif> ReadWithPillow(const std::vector<std::filesystem::path>& files) {
    // The tags are the fixture's in decimal: 274 is 0x0112, 271 is 0x010F, 40962 and 40963 are
    // 0xA002 and 0xA003. Each file prints eight values, with a default for an absent tag, so that
    // the columns never shift.
    const std::string script =
        "import sys\n"
        "from PIL import Image, ExifTags\n"
        "for path in sys.argv[1:]:\n"
        "    im = Image.open(path)\n"
        "    ex = im.getexif()\n"
        "    sub = ex.get_ifd(ExifTags.IFD.Exif)\n"
        "    print(im.width, im.height, ex.get(274, 0), sub.get(40962, 0), sub.get(40963, 0),\n"
        "          len(ex.get_ifd(ExifTags.IFD.GPSInfo)), len(ex.get_ifd(ExifTags.IFD.IFD1)),\n"
        "          ex.get(271, '-'))\n";
    // The shell sees the script in double quotes, so it must keep to single quotes inside and have
    // no dollar sign, backquote or backslash. The paths go in single quotes and must not contain
    // one.
    std::string command = "/usr/bin/python3 -c \"" + script + "\"";
    for (const auto& file : files)
        command += " '" + file.string() + "'";
    int status = 0;
    // Error output is merged in so that a Python traceback shows up in the failure message. Such
    // text also stops the parsing below, and the count check then reports it.
    const std::string out = testing_support::RunCommand(command + " 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    std::istringstream lines(out);
    std::vector<PillowExif> read;
    PillowExif r;
    while (lines >> r.width >> r.height >> r.orientation >> r.pixelX >> r.pixelY >> r.gpsFields >>
           r.ifd1Fields >> r.make)
        read.push_back(r);
    EXPECT_EQ(read.size(), files.size()) << out;
    // The checks above do not stop the test, so missing entries are filled with zeros and callers
    // can index one per file in any case.
    read.resize(files.size());
    return read;
}

TEST(KeptMetadata, PillowReadsTheExifRewrittenForTheOutput) {
    if (!testing_support::PillowAvailable())
        GTEST_SKIP() << "Pillow for /usr/bin/python3 (python3-pil) is not installed";
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "MM" : "II");
        TempDir dir;
        const auto source = dir / "phone.jpg";
        WriteFile(source, JpegWith({{0xE1, PhoneExif(bigEndian)}}));
        ConversionSettings upright;
        upright.SizeChoice = SizeChoice::Size160x100;
        ConversionSettings asStored = upright;
        asStored.AutoOrient = false;
        ConversionSettings noPlace = upright;
        noPlace.StripLocation = true;
        const struct {
            const char* name;
            ConversionSettings settings;
            int orientation;
            bool gps;
        } cases[] = {{"upright", upright, 1, true},
                     {"as stored", asStored, 6, true},
                     {"without location", noPlace, 1, false}};
        // The source goes first, so read[0] is the fixture itself and the output of cases[i] is
        // read[i + 1].
        std::vector<std::filesystem::path> files{source};
        // The folders must outlive the loop, since Pillow reads the outputs after it. One per case
        // also keeps outputs of the same source apart.
        std::vector<std::unique_ptr<TempDir>> outputs;
        for (const auto& c : cases) {
            outputs.push_back(std::make_unique<TempDir>());
            const Converted done = Convert(source, c.settings, *outputs.back());
            ASSERT_EQ(done.result.outcome, FileOutcome::Converted) << c.name;
            files.push_back(done.output);
        }
        const std::vector<PillowExif> read = ReadWithPillow(files);
        // The fixture reads as written: a thumbnail and a position to drop.
        EXPECT_EQ(read[0].orientation, 6);
        EXPECT_GT(read[0].ifd1Fields, 0);
        EXPECT_GT(read[0].gpsFields, 0);
        for (size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(cases[i].name);
            const PillowExif& r = read[i + 1];
            EXPECT_EQ(r.orientation, cases[i].orientation);
            // The block must state the output's own size. The fixture says 64 x 48, so entries
            // copied unchanged would fail here.
            EXPECT_EQ(r.pixelX, r.width);
            EXPECT_EQ(r.pixelY, r.height);
            // Turned upright, the 64 x 48 photo stands in 160 x 100.
            EXPECT_EQ(r.height > r.width, cases[i].orientation == 1);
            // The thumbnail is expected to go in each case, even where the photo keeps its stored
            // orientation.
            EXPECT_EQ(r.ifd1Fields, 0);
            EXPECT_EQ(r.gpsFields > 0, cases[i].gps);
            EXPECT_EQ(r.make, "VantileTest");
        }
    }
}

// --dpi rewrites the resolution IFD0 states (28 per centimetre here) and adds
// none to a block that states none: the JFIF header says it anyway.
TEST(KeptMetadata, TheResolutionAskedForReplacesTheOneTheExifStates) {
    const ExifBuilder e(false);
    // The resolution is 28/1 with unit 3, so a rewrite to 300 has to change the unit as well, to
    // 2. A block left with 300 and the old unit would fail.
    const Bytes withResolution =
        e.Build({e.Ascii(0x010F, "VantileTest"), e.Rationals(0x011A, {28, 1}),
                 e.Rationals(0x011B, {28, 1}), e.Short(0x0128, 3)},
                {}, {}, {});
    const Bytes without = e.Build({e.Ascii(0x010F, "VantileTest")}, {}, {}, {});
    const struct {
        const char* what;
        const Bytes& exif;
        int dpi;
        int stated; // 0: no resolution entries
        int unit;
    } cases[] = {{"rewritten", withResolution, 300, 300, 2},
                 {"kept without --dpi", withResolution, 0, 28, 3},
                 {"not added", without, 300, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir, out;
        const auto source = dir / "photo.jpg";
        WriteFile(source, JpegWith({{0xE1, c.exif}}));
        ConversionSettings settings;
        // 0 asks for no resolution, and the block must then keep its 28 and its unit.
        settings.Dpi = c.dpi;
        const Converted done = Convert(source, settings, out);
        ASSERT_EQ(done.result.outcome, FileOutcome::Converted);
        const Bytes kept = MetadataOf(done.output).Exif;
        // Read as it is: libexif would otherwise make up the entries the
        // standard requires, a resolution among them.
        ExifData* data = exif_data_new();
        ASSERT_NE(data, nullptr);
        // This has to come before the load, as the option acts while the data is read.
        // exif_data_new_from_data would load with it still on, hence the separate steps.
        exif_data_unset_option(data, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
        exif_data_load_data(data, kept.data(), static_cast<unsigned int>(kept.size()));
        // Entry data stays in the block's own byte order, so each value has to be read with that
        // order.
        const ExifByteOrder order = exif_data_get_byte_order(data);
        for (const ExifTag tag : {EXIF_TAG_X_RESOLUTION, EXIF_TAG_Y_RESOLUTION}) {
            const ExifEntry* entry = exif_content_get_entry(data->ifd[EXIF_IFD_0], tag);
            // An entry must be there exactly when the case states a resolution: in "not added",
            // finding one is the failure.
            ASSERT_EQ(entry != nullptr, c.stated != 0) << tag;
            if (entry == nullptr)
                continue;
            const ExifRational value = exif_get_rational(entry->data, order);
            EXPECT_EQ(value.numerator, static_cast<ExifLong>(c.stated));
            EXPECT_EQ(value.denominator, 1u);
        }
        const ExifEntry* unit =
            exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_RESOLUTION_UNIT);
        // An absent unit counts as 0, which is what the "not added" case expects.
        EXPECT_EQ(unit != nullptr ? exif_get_short(unit->data, order) : 0, c.unit);
        exif_data_unref(data);
    }
}

TEST(KeptMetadata, AnUprightPhoneShotKeepsItsExifUpright) {
    VANTILE_REQUIRE_SHARED("photos/orientation");
    if (!testing_support::PillowAvailable())
        GTEST_SKIP() << "Pillow for /usr/bin/python3 (python3-pil) is not installed";
    TempDir out;
    ConversionSettings settings;
    settings.SizeChoice = SizeChoice::Size320x200;
    const Converted done =
        Convert(test::SharedPath("photos/orientation/landscape_6.jpg"), settings, out);
    ASSERT_EQ(done.result.outcome, FileOutcome::Converted);
    const PillowExif r = ReadWithPillow({done.output}).at(0);
    // The tag alone would also read 1 if it were rewritten without turning the pixels. The width
    // and height below show that they were turned.
    EXPECT_EQ(r.orientation, 1);
    EXPECT_EQ(r.width, 320);
    EXPECT_GT(r.width, r.height); // stored as a portrait, seen as a landscape
    EXPECT_EQ(r.pixelX, r.width);
    EXPECT_EQ(r.pixelY, r.height);
}

TEST(KeptMetadata, XmpAndIptcPassAsTheyAreAndStripGivesTheBytesOfABarePhoto) {
    TempDir dir;
    const auto photo = dir / "photo.jpg";
    const auto bare = dir / "bare.jpg";
    // EXIF and XMP share the marker 0xE1, and the id at the start of the payload tells them apart.
    WriteFile(photo, JpegWith({{0xE1, PhoneExif(false)}, {0xE1, kXmp}, {0xED, kIptc}}));
    WriteFile(bare, JpegWith({}));

    TempDir kept;
    const Converted done = Convert(photo, {}, kept);
    ASSERT_EQ(done.result.outcome, FileOutcome::Converted);
    const TPhotoMetadata found = MetadataOf(done.output);
    EXPECT_FALSE(found.Exif.empty());
    // Both blocks are compared with their id included. This XMP has no orientation, dimension or
    // location for the rewrite to change, so it must come back byte for byte.
    EXPECT_EQ(found.Xmp, kXmp);
    EXPECT_EQ(found.Iptc, kIptc);

    // Kept as stored, the photo's pixels are the bare one's.
    ConversionSettings strip;
    strip.StripMetadata = true;
    // The photo's EXIF says 6 and the bare file says nothing. With automatic orientation on, the
    // photo alone would be turned and the two outputs could not match.
    strip.AutoOrient = false;
    TempDir stripped, plain;
    const Converted withoutMetadata = Convert(photo, strip, stripped);
    const Converted fromBare = Convert(bare, {}, plain);
    EXPECT_TRUE(MetadataOf(withoutMetadata.output).Empty());
    // Comparing whole files also catches leftovers that the metadata reader does not report, such
    // as an empty segment.
    EXPECT_EQ(ReadFile(withoutMetadata.output), ReadFile(fromBare.output));
    // A source without metadata comes out as the encoder alone makes it.
    TPicture loaded;
    LoadSourceImage(bare, loaded);
    TJPEGImage jpeg;
    // Must equal the quality a conversion uses with default settings, or the bytes below differ
    // for a reason unrelated to metadata.
    jpeg.SetCompressionQuality(100);
    jpeg.Assign(loaded.Bitmap());
    TMemoryStream encoded;
    jpeg.SaveToStream(encoded);
    EXPECT_EQ(ReadFile(fromBare.output), encoded.Data());
}

// 120 directory entries that all point at the same 600 bytes: small as read,
// far beyond one segment once every entry has its own copy.
Bytes SharedDataExif() {
    // Written by hand because ExifBuilder gives each field its own copy of its value. The block is
    // 14 + 2 + 1440 + 4 + 600 = 2060 bytes, while separate copies take 120 * 600 = 72000, above
    // the 65533 a segment can hold.
    const ExifBuilder e(false);
    const uint32_t entries = 120, shared = 600;
    Bytes b{'E', 'x', 'i', 'f', 0, 0, 'I', 'I'};
    ExifBuilder::Append(b, e.U16(42));
    ExifBuilder::Append(b, e.U32(8));
    ExifBuilder::Append(b, e.U16(entries));
    for (uint32_t i = 0; i < entries; ++i) {
        // The tags rise with i, which keeps the entries in the order TIFF asks for without a sort.
        ExifBuilder::Append(b, e.U16(0xC000 + i));
        ExifBuilder::Append(b, e.U16(7));
        ExifBuilder::Append(b, e.U32(shared));
        // The same offset for each entry, 8 + 2 + 1440 + 4 = 1454 from the TIFF header: just past
        // the link to the next directory, where the filler is appended.
        ExifBuilder::Append(b, e.U32(8 + 2 + 12 * entries + 4));
    }
    ExifBuilder::Append(b, e.U32(0));
    b.resize(b.size() + shared, 'x');
    return b;
}

TEST(KeptMetadata, AnExifBlockThatCannotBeKeptIsDroppedWithAWarning) {
    // A valid header whose first directory is said to be at 0xF0000000, far beyond the 14 bytes of
    // the block.
    const Bytes farDirectory{'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 0, 0, 0, 0xF0};
    const struct {
        const char* name;
        Bytes exif;
        std::string warning;
    } cases[] = {
        {"unreadable", farDirectory, "métadonnées EXIF illisibles : non recopiées"},
        {"too long", SharedDataExif(),
         "métadonnées EXIF trop volumineuses pour un segment JPEG : non recopiées"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir, out, strictOut;
        const auto source = dir / "photo.jpg";
        // The XMP block goes along to show that losing the EXIF one does not take the others with
        // it.
        WriteFile(source, JpegWith({{0xE1, c.exif}, {0xE1, kXmp}}));
        const Converted done = Convert(source, {}, out);
        EXPECT_EQ(done.result.outcome, FileOutcome::ConvertedWithWarnings);
        // The whole list is compared, so a second warning or a repeated one fails too.
        EXPECT_EQ(done.result.warnings, std::vector<std::string>{c.warning});
        const TPhotoMetadata found = MetadataOf(done.output);
        EXPECT_TRUE(found.Exif.empty());
        EXPECT_EQ(found.Xmp, kXmp);

        RunOptions strict;
        // Under strict, the same warning becomes the error message and no output file may be left
        // behind.
        strict.strict = true;
        const Converted refused = Convert(source, {}, strictOut, strict);
        EXPECT_EQ(refused.result.outcome, FileOutcome::Failed);
        EXPECT_EQ(refused.result.message, c.warning);
        EXPECT_FALSE(std::filesystem::exists(refused.output));
    }
}

TEST(KeptMetadata, KeepDatesGivesTheOutputItsSourcesModificationTime) {
    TempDir dir;
    const auto source = dir / "photo.jpg";
    WriteFile(source, JpegWith({}));
    const timespec stored{1500000000, 123456789};
    // The first entry is the access time, left alone, and the second is the modification time.
    const timespec times[2] = {{0, UTIME_OMIT}, stored};
    ASSERT_EQ(utimensat(AT_FDCWD, source.c_str(), times, 0), 0);
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        TempDir out;
        ConversionSettings settings;
        settings.KeepDates = keep;
        const Converted done = Convert(source, settings, out);
        ASSERT_EQ(done.result.outcome, FileOutcome::Converted);
        struct stat written {};
        ASSERT_EQ(stat(done.output.c_str(), &written), 0);
        // Without KeepDates the output carries the time it was written, so its seconds must differ
        // from the stored ones. This guards against a copy made regardless of the setting.
        EXPECT_EQ(written.st_mtim.tv_sec == stored.tv_sec, keep);
        if (keep) {
            // The fraction is checked as well, since a copy in whole seconds would give 0 here
            // instead of 123456789.
            EXPECT_EQ(written.st_mtim.tv_nsec, stored.tv_nsec);
        }
    }
}

TEST(MetadataRewrite, XmpPropertiesAreEditedInPlace) {
    const std::string tiff = "xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\"";
    const std::string exif = "xmlns:exif=\"http://ns.adobe.com/exif/1.0/\"";
    const TMetadataEdits all{true, 75, 100, true};
    // Keeps the 75 x 100 size, so the "dimensions" case shows that the sides are rewritten even
    // when nothing is turned or dropped.
    TMetadataEdits asStored = all;
    asStored.Upright = false;
    asStored.DropLocation = false;
    // Properties are matched by namespace address, not by prefix: t:Orientation is edited, and a
    // tiff prefix bound elsewhere is not. What is dropped takes the white space before it along,
    // what is edited keeps its quotes, and an element that is never closed leaves the text
    // unchanged.
    const struct {
        const char* name;
        std::string in;
        TMetadataEdits edits;
        std::string out;
    } cases[] = {
        {"orientation attribute", "<d " + tiff + " tiff:Orientation=\"6\"/>", all,
         "<d " + tiff + " tiff:Orientation=\"1\"/>"},
        {"orientation element of another prefix",
         "<d xmlns:t='http://ns.adobe.com/tiff/1.0/'><t:Orientation>8</t:Orientation></d>", all,
         "<d xmlns:t='http://ns.adobe.com/tiff/1.0/'><t:Orientation>1</t:Orientation></d>"},
        {"kept as stored", "<d " + tiff + " tiff:Orientation=\"6\"/>", asStored,
         "<d " + tiff + " tiff:Orientation=\"6\"/>"},
        {"a structure is dropped",
         "<d " + tiff + ">\n <tiff:Orientation><rdf:value>6</rdf:value></tiff:Orientation></d>",
         all, "<d " + tiff + "></d>"},
        {"another namespace", "<d xmlns:tiff=\"http://example.com/\" tiff:Orientation=\"6\"/>", all,
         "<d xmlns:tiff=\"http://example.com/\" tiff:Orientation=\"6\"/>"},
        {"never closed", "<d " + tiff + "><tiff:Orientation>6</d>", all,
         "<d " + tiff + "><tiff:Orientation>6</d>"},
        {"dimensions", "<d " + exif + " exif:PixelXDimension=\"64\" exif:PixelYDimension='48'/>",
         asStored, "<d " + exif + " exif:PixelXDimension=\"75\" exif:PixelYDimension='100'/>"},
        {"location",
         "<d " + exif +
             " exif:GPSLatitude=\"48,51.48N\" exif:DateTimeOriginal=\"2024\">\n"
             "  <exif:GPSAltitude>35/1</exif:GPSAltitude>\n  <exif:GPSVersionID/>\n</d>",
         all, "<d " + exif + " exif:DateTimeOriginal=\"2024\">\n</d>"},
        {"location kept", "<d " + exif + " exif:GPSLatitude=\"48,51.48N\"/>", asStored,
         "<d " + exif + " exif:GPSLatitude=\"48,51.48N\"/>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rewrite takes and returns the packet with its id in front, so both sides are
        // wrapped.
        EXPECT_EQ(RewriteXmpPacket(Payload(kJpegXmpId, c.in), c.edits), Payload(kJpegXmpId, c.out));
    }
}

TEST(MetadataRewrite, SidesAboveAShortAreWrittenAsLongs) {
    // 70000 does not fit in 16 bits and 3 does, so one call shows both outcomes. The fixture
    // stores both sides as SHORTs, so the first entry has to change its format.
    const auto rewritten = RewriteExifBlock(PhoneExif(true), {false, 70000, 3, false});
    ASSERT_TRUE(rewritten.has_value());
    ExifData* data =
        exif_data_new_from_data(rewritten->data(), static_cast<unsigned int>(rewritten->size()));
    ASSERT_NE(data, nullptr);
    const ExifEntry* x =
        exif_content_get_entry(data->ifd[EXIF_IFD_EXIF], EXIF_TAG_PIXEL_X_DIMENSION);
    const ExifEntry* y =
        exif_content_get_entry(data->ifd[EXIF_IFD_EXIF], EXIF_TAG_PIXEL_Y_DIMENSION);
    ASSERT_TRUE(x != nullptr && y != nullptr);
    EXPECT_EQ(x->format, EXIF_FORMAT_LONG);
    // Reading in Motorola order also checks that the rewritten block kept the big-endian order of
    // its source: 70000 is 00 01 11 70 there.
    EXPECT_EQ(exif_get_long(x->data, EXIF_BYTE_ORDER_MOTOROLA), 70000u);
    EXPECT_EQ(y->format, EXIF_FORMAT_SHORT);
    EXPECT_EQ(exif_get_short(y->data, EXIF_BYTE_ORDER_MOTOROLA), 3);
    exif_data_unref(data);
}

} // namespace
