#include "formats/tiff/TiffReader.h"

#include "image/Registry.h"
#include "image/TiffDirectory.h"
#include "platform/Errors.h"
#include "platform/Stream.h"
#include "support/LoadFailure.h"
#include "support/ReaderTests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vantile::GraphicReaders {
namespace {

using vantile::test::Load;
using vantile::test::Row;

using Bytes = std::vector<uint8_t>;

enum Tag : uint16_t {
    kWidth = 256,
    kHeight = 257,
    kBits = 258,
    kCompression = 259,
    kPhotometric = 262,
    kStripOffsets = 273,
    kSamples = 277,
    kRowsPerStrip = 278,
    kStripByteCounts = 279,
    kPlanar = 284,
    kPredictor = 317,
    kColorMap = 320,
    kTileOffsets = 324,
    kExtraSamples = 338,
};

// Writes small TIFF files: header, data blocks, value lists, then the one
// directory, in either byte order. Lists of values go inside the entry when
// they fit in four bytes, as TIFF says, and after the data otherwise.
class TiffBuilder {
public:
    explicit TiffBuilder(bool bigEndian = false) : bigEndian_(bigEndian) {}

    TiffBuilder& Set(uint16_t tag, uint16_t type, std::vector<uint32_t> values) {
        fields_[tag] = {type, std::move(values), std::nullopt};
        return *this;
    }
    TiffBuilder& Short(uint16_t tag, uint32_t value) { return Set(tag, ttShort, {value}); }
    // An entry exactly as given, whatever its count says.
    TiffBuilder& Raw(uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        fields_[tag] = {type, {}, std::make_pair(count, value)};
        return *this;
    }
    TiffBuilder& Remove(uint16_t tag) {
        fields_.erase(tag);
        return *this;
    }
    // Data placed after the header; returns its offset.
    uint32_t Data(const Bytes& bytes) {
        const auto at = static_cast<uint32_t>(8 + data_.size());
        data_.insert(data_.end(), bytes.begin(), bytes.end());
        return at;
    }
    // Strips as LONG tables (inline for one strip), with their byte counts.
    TiffBuilder& Strips(const std::vector<Bytes>& strips) {
        std::vector<uint32_t> offsets, counts;
        for (const Bytes& s : strips) {
            offsets.push_back(Data(s));
            counts.push_back(static_cast<uint32_t>(s.size()));
        }
        Set(kStripOffsets, ttLong, offsets);
        return Set(kStripByteCounts, ttLong, counts);
    }
    // A plain image: size, samples, bits, photometric, uncompressed, one strip.
    TiffBuilder& Image(uint32_t width, uint32_t height, uint32_t samples, uint32_t bits,
                       uint32_t photometric, const Bytes& pixels) {
        Set(kWidth, ttLong, {width}).Set(kHeight, ttLong, {height});
        Short(kSamples, samples).Short(kCompression, 1).Short(kPhotometric, photometric);
        Set(kBits, ttShort, std::vector<uint32_t>(samples, bits));
        Short(kRowsPerStrip, height);
        return Strips({pixels});
    }
    TiffBuilder& Unsorted() {
        unsorted_ = true;
        return *this;
    }

    Bytes Build() const {
        Bytes out;
        Put16(out, bigEndian_ ? 0x4D4D : 0x4949);
        Put16(out, 42);
        Put32(out, 0); // patched below
        out.insert(out.end(), data_.begin(), data_.end());
        std::vector<std::pair<uint16_t, Bytes>> entries;
        for (const auto& [tag, f] : fields_) {
            Bytes e;
            Put16(e, tag);
            Put16(e, f.type);
            if (f.raw) {
                Put32(e, f.raw->first);
                Put32(e, f.raw->second);
            } else {
                Put32(e, static_cast<uint32_t>(f.values.size()));
                Bytes values;
                for (uint32_t v : f.values)
                    PutValue(values, f.type, v);
                if (values.size() <= 4) {
                    values.resize(4, 0);
                    e.insert(e.end(), values.begin(), values.end());
                } else {
                    Put32(e, static_cast<uint32_t>(out.size()));
                    out.insert(out.end(), values.begin(), values.end());
                }
            }
            entries.emplace_back(tag, e);
        }
        if (unsorted_)
            std::reverse(entries.begin(), entries.end());
        const auto ifd = static_cast<uint32_t>(out.size());
        Bytes at;
        Put32(at, ifd);
        std::copy(at.begin(), at.end(), out.begin() + 4);
        Put16(out, static_cast<uint32_t>(entries.size()));
        for (const auto& entry : entries)
            out.insert(out.end(), entry.second.begin(), entry.second.end());
        Put32(out, 0);
        return out;
    }

    void Put16(Bytes& out, uint32_t v) const {
        if (bigEndian_)
            out.insert(out.end(), {uint8_t(v >> 8), uint8_t(v)});
        else
            out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)});
    }
    void Put32(Bytes& out, uint32_t v) const {
        if (bigEndian_)
            out.insert(out.end(),
                       {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
        else
            out.insert(out.end(),
                       {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
    }

private:
    void PutValue(Bytes& out, uint16_t type, uint32_t v) const {
        const size_t size = TiffTypeSize(type);
        if (size == 1)
            out.push_back(static_cast<uint8_t>(v));
        else if (size == 2)
            Put16(out, v);
        else
            Put32(out, v);
    }

    struct Field {
        uint16_t type;
        std::vector<uint32_t> values;
        std::optional<std::pair<uint32_t, uint32_t>> raw;
    };
    bool bigEndian_;
    bool unsorted_ = false;
    Bytes data_;
    std::map<uint16_t, Field> fields_;
};

// Nine-bit LZW codes, most significant bit first.
Bytes Lzw9(const std::vector<uint32_t>& codes) {
    Bytes out;
    uint32_t acc = 0;
    int bits = 0;
    for (uint32_t code : codes) {
        acc = (acc << 9) | code;
        bits += 9;
        while (bits >= 8) {
            out.push_back(static_cast<uint8_t>(acc >> (bits - 8)));
            bits -= 8;
        }
    }
    if (bits > 0)
        out.push_back(static_cast<uint8_t>(acc << (8 - bits)));
    return out;
}

// TIFF 6.0 LZW of a few bytes as literal codes (up to 250 stay nine bits wide).
Bytes LzwLiterals(const Bytes& bytes) {
    std::vector<uint32_t> codes{256};
    codes.insert(codes.end(), bytes.begin(), bytes.end());
    codes.push_back(257);
    return Lzw9(codes);
}

// The file with its one strip moved to the very end, where the file stops.
Bytes WithStripAtEnd(TiffBuilder b, const Bytes& strip, uint32_t byteCount) {
    b.Raw(kStripByteCounts, ttLong, 1, byteCount);
    const auto at = static_cast<uint32_t>(b.Raw(kStripOffsets, ttLong, 1, 0).Build().size());
    Bytes file = b.Raw(kStripOffsets, ttLong, 1, at).Build();
    file.insert(file.end(), strip.begin(), strip.end());
    return file;
}

TEST(TiffReader, IsRegisteredForBothExtensionsAndStartsIn24Bits) {
    EXPECT_EQ(FormatRegistry().FindFormat("tif"), &TTIFFGraphic::ClassInfo());
    EXPECT_EQ(FormatRegistry().FindFormat("TIFF"), &TTIFFGraphic::ClassInfo());
    const TTIFFGraphic fresh;
    EXPECT_EQ(fresh.PixelFormat(), TPixelFormat::pf24bit);
    TMemoryStream out;
    Load<TTIFFGraphic>(TiffBuilder().Image(1, 1, 3, 8, 2, {1, 2, 3}).Build()).SaveToStream(out);
    EXPECT_EQ(out.Size(), 0);
}

class ByteOrders : public testing::TestWithParam<bool> {};

TEST_P(ByteOrders, ReadRgbAndSixteenBitGreyAlike) {
    const bool be = GetParam();
    const TTIFFGraphic rgb = Load<TTIFFGraphic>(
        TiffBuilder(be).Image(2, 2, 3, 8, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}).Build());
    EXPECT_EQ(rgb.PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_EQ(Row(rgb, 0, 6), (Bytes{3, 2, 1, 6, 5, 4}));
    EXPECT_EQ(Row(rgb, 1, 6), (Bytes{9, 8, 7, 12, 11, 10}));

    // Samples written in the file's own order give the same 8-bit image.
    TiffBuilder b(be);
    Bytes words;
    for (uint32_t v : {0x1234, 0xABCD, 0xFF00})
        b.Put16(words, v);
    const TTIFFGraphic grey = Load<TTIFFGraphic>(b.Image(3, 1, 1, 16, 1, words).Build());
    EXPECT_EQ(grey.PixelFormat(), TPixelFormat::pf8bit);
    EXPECT_EQ(Row(grey, 0, 3), (Bytes{0x12, 0xAB, 0xFF}));
    EXPECT_EQ(grey.Palette()[0x12], (TRGB{0x12, 0x12, 0x12}));
}

INSTANTIATE_TEST_SUITE_P(TiffReader, ByteOrders, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "MM" : "II"; });

TEST(TiffReader, ReadsAShortWidthFromTheFirstTwoBytesOfABigEndianEntry) {
    // SHORT values sit in the first two bytes of the value field: 02 80 00 00.
    const TTIFFGraphic image = Load<TTIFFGraphic>(
        TiffBuilder(true).Image(1, 1, 1, 8, 1, Bytes(640, 7)).Short(kWidth, 640).Build());
    EXPECT_EQ(image.Width(), 640);
    EXPECT_EQ(Row(image, 0, 640), Bytes(640, 7));
}

TEST(TiffReader, ReadsAnImageEmbeddedInALargerStream) {
    Bytes stream(13, 0x55);
    const Bytes tiff = TiffBuilder().Image(1, 1, 3, 8, 2, {1, 2, 3}).Build();
    stream.insert(stream.end(), tiff.begin(), tiff.end());
    TMemoryStream in(stream);
    in.SetPosition(13);
    TTIFFGraphic image;
    image.LoadFromStream(in);
    EXPECT_EQ(Row(image, 0, 3), (Bytes{3, 2, 1}));
}

Bytes Ramp(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(i);
    return b;
}

TEST(TiffReader, LaysRowsOutAcrossStrips) {
    // One strip holds every row, whatever RowsPerStrip says.
    TTIFFGraphic image = Load<TTIFFGraphic>(
        TiffBuilder().Image(1, 100, 1, 8, 1, Ramp(100)).Short(kRowsPerStrip, 8).Build());
    EXPECT_EQ(Row(image, 99, 1), Bytes{99});

    // Two strips of four rows for five image rows: the last strip stops at the
    // last image row.
    TiffBuilder b;
    b.Image(1, 5, 1, 8, 1, {}).Short(kRowsPerStrip, 4).Strips({{0, 1, 2, 3}, {4, 5, 6, 7}});
    image = Load<TTIFFGraphic>(b.Build());
    EXPECT_EQ(Row(image, 4, 1), Bytes{4});

    // A list shorter than the strips: the last entry serves the rest.
    TiffBuilder c;
    c.Image(1, 4, 1, 8, 1, {}).Set(kRowsPerStrip, ttLong, {2, 1});
    c.Strips({{10, 11}, {12}, {13}});
    image = Load<TTIFFGraphic>(c.Build());
    EXPECT_EQ(Row(image, 2, 1), Bytes{12});
    EXPECT_EQ(Row(image, 3, 1), Bytes{13});

    // No list at all with several strips: the rows are shared out evenly.
    TiffBuilder d;
    d.Image(1, 4, 1, 8, 1, {}).Remove(kRowsPerStrip).Strips({{20, 21}, {22, 23}});
    image = Load<TTIFFGraphic>(d.Build());
    EXPECT_EQ(Row(image, 2, 1), Bytes{22});
}

TEST(TiffReader, UndoesThePredictorBeforeReorderingLzwRgb) {
    // (10, 20, 30), (11, 21, 31) stored as differences over 3-byte strides.
    TiffBuilder b;
    b.Image(2, 1, 3, 8, 2, {}).Short(kCompression, 5).Short(kPredictor, 2);
    b.Strips({LzwLiterals({10, 20, 30, 1, 1, 1})});
    EXPECT_EQ(Row(Load<TTIFFGraphic>(b.Build()), 0, 6), (Bytes{30, 20, 10, 31, 21, 11}));
}

TEST(TiffReader, ReadsPackBitsStrips) {
    TiffBuilder b;
    b.Image(4, 2, 1, 8, 1, {}).Short(kCompression, 32773).Short(kRowsPerStrip, 1);
    b.Strips({{0xFD, 9}, {0x03, 1, 2, 3, 4}});
    const TTIFFGraphic image = Load<TTIFFGraphic>(b.Build());
    EXPECT_EQ(Row(image, 0, 4), Bytes(4, 9));
    EXPECT_EQ(Row(image, 1, 4), (Bytes{1, 2, 3, 4}));
}

std::vector<TRGB> Greys(std::initializer_list<int> levels) {
    std::vector<TRGB> out;
    for (int g : levels)
        out.push_back(TRGB{uint8_t(g), uint8_t(g), uint8_t(g)});
    return out;
}

TEST(TiffReader, GivesOneChannelImagesTheirPalettes) {
    const TTIFFGraphic grey4 =
        Load<TTIFFGraphic>(TiffBuilder().Image(2, 1, 1, 4, 1, {0x0F}).Build());
    EXPECT_EQ(grey4.PixelFormat(), TPixelFormat::pf4bit);
    ASSERT_EQ(grey4.Palette().size(), 16u);
    EXPECT_EQ(grey4.Palette()[1], (TRGB{16, 16, 16}));
    EXPECT_EQ(grey4.Palette()[15], (TRGB{240, 240, 240}));

    // White is zero: the ramp is reversed, the pixel bytes are not.
    const TTIFFGraphic white8 =
        Load<TTIFFGraphic>(TiffBuilder().Image(3, 1, 1, 8, 0, {0, 1, 255}).Build());
    EXPECT_EQ(white8.Palette()[0], (TRGB{255, 255, 255}));
    EXPECT_EQ(white8.Palette()[255], (TRGB{0, 0, 0}));
    EXPECT_EQ(Row(white8, 0, 3), (Bytes{0, 1, 255}));

    const TTIFFGraphic white1 =
        Load<TTIFFGraphic>(TiffBuilder().Image(8, 1, 1, 1, 0, {0x0F}).Build());
    EXPECT_EQ(white1.Palette(), Greys({255, 0}));
    EXPECT_EQ(Row(white1, 0, 1), Bytes{0x0F});

    // A palette image takes the high bytes of its colour map, read in the
    // file's byte order: two reds, two greens, two blues.
    for (bool be : {false, true}) {
        TiffBuilder b(be);
        b.Image(8, 1, 1, 1, 3, {0xAA})
            .Set(kColorMap, ttShort, {0x1100, 0x2200, 0x3300, 0x4400, 0x5500, 0x6600});
        const TTIFFGraphic palette1 = Load<TTIFFGraphic>(b.Build());
        EXPECT_EQ(palette1.PixelFormat(), TPixelFormat::pf1bit);
        EXPECT_EQ(palette1.Palette(), (std::vector<TRGB>{{0x11, 0x33, 0x55}, {0x22, 0x44, 0x66}}));
    }
}

TEST(BuildTiffPalette, FillsEveryDepthAndInterpretation) {
    EXPECT_EQ(BuildTiffPalette(1, 1, {}), Greys({0, 255}));
    EXPECT_EQ(BuildTiffPalette(4, 0, {})[0], (TRGB{240, 240, 240}));
    EXPECT_EQ(BuildTiffPalette(4, 0, {})[15], (TRGB{0, 0, 0}));
    // 8 and 16 bits both have 256 entries; other interpretations get the
    // black-is-zero ramp.
    EXPECT_EQ(BuildTiffPalette(16, 1, {}).size(), 256u);
    EXPECT_EQ(BuildTiffPalette(8, 4, {})[200], (TRGB{200, 200, 200}));
    std::vector<uint16_t> map(768);
    map[5] = 0xAB00;
    map[256 + 5] = 0xCD00;
    map[512 + 5] = 0xEF00;
    EXPECT_EQ(BuildTiffPalette(8, 3, map)[5], (TRGB{0xAB, 0xCD, 0xEF}));
}

TEST(TiffReader, ChoosesTheLayoutFromTheExtraSamplesValue) {
    const Bytes pixels{1, 2, 3, 4, 5, 6, 7, 8};
    // ExtraSamples 1: three colour channels and an alpha in the fourth byte.
    TTIFFGraphic image = Load<TTIFFGraphic>(
        TiffBuilder().Image(2, 1, 4, 8, 2, pixels).Short(kExtraSamples, 1).Build());
    EXPECT_EQ(image.PixelFormat(), TPixelFormat::pf32bit);
    EXPECT_EQ(Row(image, 0, 8), (Bytes{3, 2, 1, 4, 7, 6, 5, 8}));

    // ExtraSamples 2 leaves two "channels": device-dependent rows, copied and
    // cut to the image row.
    image = Load<TTIFFGraphic>(
        TiffBuilder().Image(2, 1, 4, 8, 2, pixels).Short(kExtraSamples, 2).Build());
    EXPECT_EQ(image.PixelFormat(), TPixelFormat::pfDevice);
    EXPECT_EQ(Row(image, 0, 6), (Bytes{1, 2, 3, 4, 5, 6}));
}

struct RefusalCase {
    const char* name;
    std::function<Bytes()> file;
    const char* message;
};

const char* const kInvalid = "Fichier TIFF invalide.";
const char* const kUnknownCompression = "TIFF : Code de compression inconu";
const char* const kNotHandled = "TIFF : format d'image non géré";
const char* const kReadError = "Erreur de lecture du flux";

TiffBuilder Grey(uint32_t width = 2, uint32_t height = 2) {
    TiffBuilder b;
    b.Image(width, height, 1, 8, 1, Bytes(width * height, 0));
    return b;
}

Bytes WithVersion(uint16_t version) {
    Bytes file = Grey().Build();
    file[2] = static_cast<uint8_t>(version);
    return file;
}

Bytes Cut(Bytes file, size_t size) {
    file.resize(size);
    return file;
}

const RefusalCase kRefusals[] = {
    {"Version43", [] { return WithVersion(43); }, kInvalid},
    {"WidthZero", [] { return Grey().Set(kWidth, ttLong, {0}).Build(); }, kInvalid},
    {"NoHeight", [] { return Grey().Remove(kHeight).Build(); }, kInvalid},
    {"NoCompression", [] { return Grey().Remove(kCompression).Build(); }, kUnknownCompression},
    {"JpegCompression", [] { return Grey().Short(kCompression, 7).Build(); }, kUnknownCompression},
    {"HeaderCutShort", [] { return Cut(Grey().Build(), 6); }, kReadError},
    {"DirectoryCutShort", [] { return Cut(Grey().Build(), Grey().Build().size() - 8); },
     kReadError},
    {"DirectoryBeyondTheFile",
     [] {
         Bytes f = Grey().Build();
         f[7] = 0x7F;
         return f;
     },
     kReadError},
    {"StripTableBeyondTheFile", [] { return Grey().Raw(kStripOffsets, ttLong, 1000, 8).Build(); },
     kReadError},
    {"HugeRowsPerStripList",
     [] { return Grey().Raw(kRowsPerStrip, ttLong, 0x7FFFFFFF, 8).Build(); }, kReadError},
    {"ColorMapCutShort",
     [] { return Grey().Short(kPhotometric, 3).Raw(kColorMap, ttShort, 768, 8).Build(); },
     kReadError},
    {"NoStrips", [] { return Grey().Raw(kStripOffsets, ttLong, 0, 0).Build(); }, kInvalid},
    {"SeparatePlanes",
     [] {
         return TiffBuilder().Image(1, 1, 3, 8, 2, {1, 2, 3}).Short(kPlanar, 2).Build();
     },
     kNotHandled},
    {"Tiles", [] { return Grey().Remove(kStripOffsets).Set(kTileOffsets, ttLong, {8}).Build(); },
     kNotHandled},
    {"TwoBitGrey", [] { return TiffBuilder().Image(4, 1, 1, 2, 1, {0}).Build(); }, kNotHandled},
    {"TwelveBitGrey",
     [] {
         return TiffBuilder().Image(2, 1, 1, 12, 1, {0, 0, 0}).Build();
     },
     kNotHandled},
    {"FourBitRgb",
     [] {
         return TiffBuilder().Image(2, 1, 3, 4, 2, {0, 0, 0}).Build();
     },
     kNotHandled},
    {"GreyWithAlpha",
     [] {
         return TiffBuilder()
             .Image(1, 1, 1, 8, 1, {0, 0})
             .Short(kSamples, 2)
             .Short(kExtraSamples, 1)
             .Build();
     },
     kNotHandled},
    {"LzwCodeAboveTheTable",
     [] {
         return Grey(4, 1).Short(kCompression, 5).Strips({Lzw9({256, 65, 300})}).Build();
     },
     "TIF LZW: invalid opcode."},
};

class Refusals : public testing::TestWithParam<RefusalCase> {};

TEST_P(Refusals, FailWithTheProgramsMessage) {
    EXPECT_EQ(test::FailureMessage([] { Load<TTIFFGraphic>(GetParam().file()); }),
              GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(TiffReader, Refusals, testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TiffReader, AcceptsStripDataCutShort) {
    // A strip beyond the end of the file: the rows stay as the blank image
    // has them.
    TTIFFGraphic image =
        Load<TTIFFGraphic>(Grey(2, 1).Raw(kStripOffsets, ttLong, 1, 100000).Build());
    EXPECT_EQ(image.Height(), 1);
    EXPECT_EQ(Row(image, 0, 2), (Bytes{255, 255}));

    // An RGB strip that ends inside its second row: the whole first pixel of
    // that row is converted, the rest is left.
    TiffBuilder rgb;
    rgb.Image(2, 2, 3, 8, 2, {});
    image = Load<TTIFFGraphic>(WithStripAtEnd(rgb, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 12));
    EXPECT_EQ(Row(image, 0, 6), (Bytes{3, 2, 1, 6, 5, 4}));
    EXPECT_EQ(Row(image, 1, 6), (Bytes{9, 8, 7, 255, 255, 255}));

    // LZW data cut short, with a byte count beyond the file: what it gives is
    // kept.
    TiffBuilder lzw;
    lzw.Image(4, 1, 1, 8, 1, {}).Short(kCompression, 5);
    Bytes packed = LzwLiterals({1, 2, 3, 4});
    packed.resize(4); // the clear code and two whole literals
    image = Load<TTIFFGraphic>(WithStripAtEnd(lzw, packed, 5000));
    EXPECT_EQ(Row(image, 0, 4), (Bytes{1, 2, 255, 255}));
}

TEST(TiffReader, KeepsItsPreviousImageWhenLoadingFails) {
    TTIFFGraphic image;
    TMemoryStream good(TiffBuilder().Image(3, 2, 3, 8, 2, Bytes(18, 1)).Build());
    image.LoadFromStream(good);
    TMemoryStream bad(Grey().Remove(kCompression).Build());
    EXPECT_THROW(image.LoadFromStream(bad), EInvalidGraphic);
    EXPECT_EQ(image.Width(), 3);
    EXPECT_EQ(image.Height(), 2);
}

// --- the directory ---------------------------------------------------------

TTiffDirectory Directory(std::vector<TIfdEntry> entries, bool bigEndian = false) {
    TTiffDirectory dir;
    dir.ByteOrder = bigEndian ? 0x4D4D : 0x4949;
    dir.IfdEntries = std::move(entries);
    return dir;
}

TEST(TiffDirectory, FindsEntriesByBinarySearch) {
    const TTiffDirectory sorted = Directory({{256, 3, 1, 1}, {257, 3, 1, 2}, {273, 4, 1, 3}});
    EXPECT_EQ(sorted.FindEntry(257), 1u);
    EXPECT_EQ(sorted.FindEntry(258), std::nullopt);
    // Out of ascending order, an entry that is there may not be found.
    const TTiffDirectory unsorted = Directory({{256, 3, 1, 1}, {273, 4, 1, 3}, {257, 3, 1, 2}});
    EXPECT_EQ(unsorted.FindEntry(257), std::nullopt);
}

TEST(TiffDirectory, CutsValuesAndCountsToTheirTypes) {
    const TTiffDirectory dir = Directory({
        {1, ttByte, 1, 0x1234},
        {2, ttShort, 1, 0x00012345},
        {3, ttSShort, 0x12345, 0xABCDEF},
        {4, ttLong, 1, 0x89ABCDEF},
        {5, ttRational, 1, 77},
        {6, ttShort, 3, 0x100},
        {7, ttByte, 0x1FF, 0},
        {8, ttAscii, 4, 0},
    });
    EXPECT_EQ(dir.GetValue(1, 9), 0x34u);
    EXPECT_EQ(dir.GetValue(2, 9), 0x2345u);
    EXPECT_EQ(dir.GetValue(4, 9), 0x89ABCDEFu);
    EXPECT_EQ(dir.GetValue(5, 9), 9u);     // a single value of another type
    EXPECT_EQ(dir.GetValue(6, 9), 0x100u); // a list: the offset
    EXPECT_EQ(dir.GetValue(99, 9), 9u);
    EXPECT_EQ(dir.GetCount(3, 9), 0x2345u);
    EXPECT_EQ(dir.GetCount(4, 9), 1u);
    EXPECT_EQ(dir.GetCount(7, 9), 0xFFu);
    EXPECT_EQ(dir.GetCount(8, 9), 9u);
    EXPECT_EQ(dir.GetCount(99, 9), 9u);
}

TEST(TiffDirectory, SwapsBigEndianEntries) {
    // Each entry as a little-endian reading of big-endian bytes.
    TTiffDirectory dir = Directory(
        {
            {0x0001, 0x0300, 0x01000000, 0x00008002}, // SHORT 1: 02 80 -> 0x0280
            {0x0101, 0x0300, 0x03000000, 0x08000000}, // SHORT 3: offset 8
            {0x1101, 0x0400, 0x01000000, 0x44332211}, // LONG
            {0x1501, 0x0100, 0x01000000, 0x000000FF}, // BYTE: value dropped
        },
        true);
    dir.SwapEntries();
    EXPECT_EQ(dir.IfdEntries[0], (TIfdEntry{256, ttShort, 1, 0x0280}));
    EXPECT_EQ(dir.IfdEntries[1], (TIfdEntry{257, ttShort, 3, 8}));
    EXPECT_EQ(dir.IfdEntries[2], (TIfdEntry{273, ttLong, 1, 0x11223344}));
    EXPECT_EQ(dir.IfdEntries[3], (TIfdEntry{277, ttByte, 1, 0}));
}

TEST(TiffDirectory, ReadsValueListsFromTheirOffsets) {
    TMemoryStream stream(Bytes{0, 0, 0, 8, 0, 16, 1, 2, 0, 0, 0, 9});
    const TTiffDirectory dir = Directory({{1, ttShort, 1, 77},
                                          {2, ttShort, 3, 0},
                                          {3, ttByte, 2, 6},
                                          {4, ttLong, 1, 0},
                                          {5, ttRational, 2, 0},
                                          {6, ttLong, 2, 4}},
                                         true);
    EXPECT_EQ(dir.ReadValueList(stream, 1), (std::vector<uint32_t>{77}));
    EXPECT_EQ(dir.ReadValueList(stream, 2), (std::vector<uint32_t>{0, 8, 16}));
    EXPECT_EQ(dir.ReadValueList(stream, 3), (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(dir.ReadValueList(stream, 5), std::vector<uint32_t>{});
    EXPECT_EQ(dir.ReadValueList(stream, 6), (std::vector<uint32_t>{0x00100102, 9}));
    EXPECT_EQ(dir.ReadValueList(stream, 99), std::vector<uint32_t>{});
    EXPECT_EQ(dir.ReadValueList(stream, 4), std::vector<uint32_t>{0});
    // A list the stream cannot hold is refused before it is allocated.
    const TTiffDirectory huge = Directory({{7, ttLong, 0x40000000, 0}});
    EXPECT_THROW(huge.ReadValueList(stream, 7), EReadError);
}

} // namespace
} // namespace vantile::GraphicReaders
