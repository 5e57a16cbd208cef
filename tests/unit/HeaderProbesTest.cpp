// The header probes format by format: which headers are accepted, where the
// size and depth come from, and that a short or hostile header ends the probe
// quietly instead of reading past the file.
#include "ProbeFixtures.h"

#include "image/Registry.h"
#include "info/ImageInfo.h"
#include "platform/Errors.h"
#include "platform/Stream.h"

#include <gtest/gtest.h>

using namespace vantile;
using namespace vantile::probe_fixtures;

namespace {

struct Probed {
    bool described = false;
    int width = 0, height = 0;
    int depthCode = 0;
    std::string formatName;
};

Probed Probe(const std::string& extension, const Bytes& bytes) {
    TSpanStream stream(bytes.data);
    TInfoImage info;
    Probed p;
    p.described = ProbeImageHeader(stream, extension, info);
    p.width = info.Width;
    p.height = info.Height;
    p.depthCode = info.DepthCode;
    p.formatName = info.FormatName;
    return p;
}

void ExpectDescribed(const Probed& p, int width, int height, int depthCode,
                     const std::string& formatName = {}) {
    EXPECT_TRUE(p.described);
    EXPECT_EQ(p.width, width);
    EXPECT_EQ(p.height, height);
    EXPECT_EQ(p.depthCode, depthCode);
    if (!formatName.empty()) {
        EXPECT_EQ(p.formatName, formatName);
    }
}

using Entries = std::vector<TiffEntry>;

Entries TiffSize(uint32_t width, uint32_t height) {
    return {{256, 4, {width}}, {257, 4, {height}}};
}

Entries With(Entries entries, const TiffEntry& extra) {
    entries.push_back(extra);
    return entries;
}

Bytes Photoshop(uint32_t width, uint32_t height, unsigned mode) {
    Bytes b(26);
    b.Text(0, "8BPS").U16BE(4, 1).U32BE(14, height).U32BE(18, width).U16BE(22, 8).U16BE(24, mode);
    return b;
}

Bytes Sgi(unsigned width, unsigned height, unsigned channels) {
    Bytes b(512);
    b.U16BE(0, 474).U8(3, 1).U16BE(4, 3).U16BE(6, width).U16BE(8, height).U16BE(10, channels);
    return b;
}

Bytes Autodesk(unsigned width, unsigned height) {
    Bytes b(30);
    b.U16LE(0, 0x9119).U16LE(2, width).U16LE(4, height);
    return b;
}

Bytes Wavefront(int left, int right, int bottom, int top, unsigned channels, unsigned mattes) {
    Bytes b(740);
    b.U16BE(8, static_cast<uint16_t>(left)).U16BE(10, static_cast<uint16_t>(right));
    b.U16BE(12, static_cast<uint16_t>(bottom)).U16BE(14, static_cast<uint16_t>(top));
    b.U16BE(20, channels).U16BE(22, mattes);
    return b;
}

Bytes PhotoCd(unsigned rotation) {
    Bytes b(194636);
    b.Text(2048, "PCD_IPI").U8(194635, rotation);
    return b;
}

Bytes Gif(const std::string& signature, unsigned width, unsigned height) {
    Bytes b(13);
    b.Text(0, signature).U16LE(6, width).U16LE(8, height);
    return b;
}

Bytes Text(const std::string& text) {
    Bytes b;
    b.Text(0, text);
    return b;
}

} // namespace

TEST(HeaderProbes, TiffSizeAndBitsPerSampleInBothByteOrders) {
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "MM" : "II");
        const Entries size = TiffSize(320, 200);
        ExpectDescribed(Probe(".tif", Tiff(bigEndian, With(size, {258, 3, {8, 8, 8}}))), 320, 200,
                        6, "Image TIFF");
        ExpectDescribed(Probe(".TIFF", Tiff(bigEndian, With(size, {258, 3, {8}}))), 320, 200, 3);
        // Without BitsPerSample the image is bilevel.
        ExpectDescribed(Probe(".tif", Tiff(bigEndian, size)), 320, 200, 1);
        // Only the first three samples count: RGBA and CMYK are 24-bit here.
        ExpectDescribed(Probe(".tif", Tiff(bigEndian, With(size, {258, 3, {8, 8, 8, 8}}))), 320,
                        200, 6);
        ExpectDescribed(Probe(".tif", Tiff(bigEndian, With(size, {258, 3, {16}}))), 320, 200, 5);
        // Short sizes work as well as long ones.
        ExpectDescribed(Probe(".tif", Tiff(bigEndian, {{256, 3, {7}}, {257, 3, {9}}})), 7, 9, 1);
        // Bilevel, 4-bit and 16-bit RGB sums have codes of their own.
        ExpectDescribed(Probe(".tif", Tiff(bigEndian, With(size, {258, 3, {1}}))), 320, 200, 1);
        ExpectDescribed(Probe(".tif", Tiff(bigEndian, With(size, {258, 3, {4}}))), 320, 200, 2);
        ExpectDescribed(Probe(".tif", Tiff(bigEndian, With(size, {258, 3, {16, 16, 16, 16}}))), 320,
                        200, 8);
        // Bit sums of no depth the reader reads give no description.
        for (uint32_t bits : {2u, 12u})
            EXPECT_FALSE(Probe(".tif", Tiff(bigEndian, With(size, {258, 3, {bits}}))).described)
                << bits;
    }
}

TEST(HeaderProbes, TiffPixelCountNeverOverflows) {
    const Bytes tiff = Tiff(false, With(TiffSize(50000, 50000), {258, 3, {8}}));
    TSpanStream stream(tiff.data);
    TInfoImage info;
    ASSERT_TRUE(ProbeImageHeader(stream, ".tif", info));
    EXPECT_EQ(info.PixelCount(), 2'500'000'000);
    EXPECT_EQ(info.PixelCountText, "2500 Méga pixels");
}

TEST(HeaderProbes, TiffRefusals) {
    // A size that does not fit 31 bits is a range error, as in the reader.
    try {
        Probe(".tif", Tiff(true, TiffSize(0x80000000u, 1)));
        ADD_FAILURE() << "no range error";
    } catch (const ERangeError& e) {
        EXPECT_STREQ(e.what(), "Erreur de vérification d'étendue");
    }
    EXPECT_FALSE(Probe(".tif", Tiff(false, TiffSize(0, 10))).described);
    EXPECT_FALSE(Probe(".tif", Tiff(false, {{257, 4, {10}}})).described);
    Bytes bigTiff = Tiff(false, TiffSize(10, 10));
    bigTiff.U16LE(2, 43);
    EXPECT_FALSE(Probe(".tif", bigTiff).described);
    // A directory or a BitsPerSample list beyond the end of the file.
    Bytes farDirectory = Tiff(false, TiffSize(10, 10));
    farDirectory.U32LE(4, 0xFFFFFFF0u);
    EXPECT_FALSE(Probe(".tif", farDirectory).described);
    Bytes farList = Tiff(false, With(TiffSize(10, 10), {258, 3, {8, 8, 8}}));
    farList.U32LE(10 + 2 * 12 + 8, 0x7FFFFFFFu);
    EXPECT_FALSE(Probe(".tif", farList).described);
}

TEST(HeaderProbes, PhotoshopColorModesAndSizes) {
    const struct {
        unsigned mode;
        int depthCode; // 0: not described
    } modes[] = {{0, 1}, {1, 3}, {2, 3}, {8, 3}, {3, 6}, {4, 6}, {9, 6}, {7, 0}, {5, 0}};
    for (const auto& m : modes) {
        const Probed p = Probe(".psd", Photoshop(300, 200, m.mode));
        if (m.depthCode == 0) {
            EXPECT_FALSE(p.described) << m.mode;
        } else {
            ExpectDescribed(p, 300, 200, m.depthCode, "Photoshop images");
        }
    }
    EXPECT_TRUE(Probe(".PDD", Photoshop(3, 2, 3)).described);
    EXPECT_THROW(Probe(".psd", Photoshop(1, 0x80000000u, 3)), ERangeError);
    Bytes wrong = Photoshop(3, 2, 3);
    wrong.Text(0, "8BPX");
    EXPECT_FALSE(Probe(".psd", wrong).described);
}

TEST(HeaderProbes, PcxAcceptsBothMarkersAndItsFourLayouts) {
    ExpectDescribed(Probe(".pcx", Pcx(640, 480, 8, 3)), 640, 480, 6, "ZSoft PCX images");
    Bytes marked205 = Pcx(640, 480, 8, 1);
    marked205.U8(0, 205);
    ExpectDescribed(Probe(".SCR", marked205), 640, 480, 3);
    ExpectDescribed(Probe(".pcc", Pcx(9, 4, 1, 1)), 9, 4, 1);
    ExpectDescribed(Probe(".pcx", Pcx(9, 4, 1, 4)), 9, 4, 2);
    for (auto [bits, planes] : {std::pair{2u, 1u}, {4u, 1u}, {1u, 3u}, {8u, 4u}})
        EXPECT_FALSE(Probe(".pcx", Pcx(9, 4, bits, planes)).described) << bits << "x" << planes;
    Bytes unmarked = Pcx(9, 4, 8, 1);
    unmarked.U8(0, 11);
    EXPECT_FALSE(Probe(".pcx", unmarked).described);
    // Xmax below Xmin gives no size.
    Bytes backwards = Pcx(9, 4, 8, 1);
    backwards.U16LE(8, 1);
    EXPECT_FALSE(Probe(".pcx", backwards).described);
}

TEST(HeaderProbes, SgiAndAutodeskGiveTheSizeTheirReadersUse) {
    ExpectDescribed(Probe(".sgi", Sgi(100, 63, 4)), 100, 63, 7, "SGI true color images");
    ExpectDescribed(Probe(".rgb", Sgi(32, 16, 3)), 32, 16, 6);
    ExpectDescribed(Probe(".BW", Sgi(32, 16, 1)), 32, 16, 3);
    ExpectDescribed(Probe(".rgb", Sgi(32, 16, 2)), 32, 16, 3); // grey: only channel 0 is read
    Bytes notSgi = Sgi(32, 16, 3);
    notSgi.U16BE(0, 475);
    EXPECT_FALSE(Probe(".sgi", notSgi).described);

    ExpectDescribed(Probe(".cel", Autodesk(320, 200)), 320, 200, 3, "Autodesk images");
    ExpectDescribed(Probe(".PIC", Autodesk(6, 6)), 6, 6, 3);
    Bytes swapped = Autodesk(320, 200);
    swapped.U16LE(0, 0x1991); // the bytes 91 19
    EXPECT_FALSE(Probe(".pic", swapped).described);
}

TEST(HeaderProbes, TargaFamilyAcceptsAnyHeader) {
    for (const char* extension : {".tga", ".VST", ".win", ".vda", ".icb"})
        ExpectDescribed(Probe(extension, Targa(7, 3, 32)), 7, 3, 7, "Truevision images");
    // The image ID named by the header is not needed for the description.
    Bytes idBeyondEnd = Targa(128, 128, 8);
    idBeyondEnd.U8(0, 30);
    ExpectDescribed(Probe(".tga", idBeyondEnd), 128, 128, 3);
}

TEST(HeaderProbes, PhotoCdIsAlwaysItsBaseImage) {
    ExpectDescribed(Probe(".pcd", PhotoCd(0)), 768, 512, 6, "Kodak Photo-CD images");
    ExpectDescribed(Probe(".PCD", PhotoCd(1)), 512, 768, 6);
    ExpectDescribed(Probe(".pcd", PhotoCd(0xFC)), 768, 512, 6); // only the low two bits turn it
    Bytes unsigned_ = PhotoCd(0);
    unsigned_.Text(2048, "PCD_OPA");
    EXPECT_FALSE(Probe(".pcd", unsigned_).described);
    // The rotation byte lies beyond the end of a short file.
    Bytes shortPack = PhotoCd(0);
    shortPack.data.resize(194635);
    EXPECT_FALSE(Probe(".pcd", shortPack).described);
}

TEST(HeaderProbes, PortableMaps) {
    const struct {
        const char* text;
        int width, height, depthCode; // depthCode 0: not described
    } cases[] = {
        {"P6\n# made by hand\n640 480\n255\n", 640, 480, 6},
        {"P3 4 2\n255\n", 4, 2, 6}, // numbers on the first line
        {"P5\r\n3\r\n4\r\n", 3, 4, 3},
        {"P2\n3 # width\n# height next\n4\n", 3, 4, 3},
        {"P1#comment\n12 9\n", 12, 9, 1},
        {"P4\n12 9", 12, 9, 1}, // the last number may end the file
        {"P7\nWIDTH 4\n", 0, 0, 0},
        {"P0\n3 4\n", 0, 0, 0},
        {"P6 640 480", 0, 0, 0}, // no line end at all
        {"P6\n640", 0, 0, 0},    // the file ends before the height
        {"P6\n640 # 480", 0, 0, 0},
        {"Q6\n3 4\n", 0, 0, 0},
        {"\nP6\n3 4\n", 0, 0, 0},
        {"P6\n99999999999 4\n", 0, 0, 0}, // too large for a size
    };
    for (const auto& c : cases) {
        const Probed p = Probe(".ppm", Text(c.text));
        if (c.depthCode == 0) {
            EXPECT_FALSE(p.described) << c.text;
        } else {
            ExpectDescribed(p, c.width, c.height, c.depthCode, "Portable pixel map images");
        }
    }
    EXPECT_TRUE(Probe(".PGM", Text("P5\n3 4\n")).described);
    EXPECT_TRUE(Probe(".pbm", Text("P4\n3 4\n")).described);
    EXPECT_EQ(Probe(".ppm", Text("P7\n")).formatName, "Portable pixel map images");

    // The kind after "P" must be a digit.
    for (auto [text, quoted] : {std::pair{"Px\n1 1\n", "'x'"}, {"P\n1 1\n", "''"}}) {
        try {
            Probe(".ppm", Text(text));
            ADD_FAILURE() << "no conversion error for " << text;
        } catch (const LireEntete1::EConvertError& e) {
            EXPECT_EQ(e.Message(), std::string(quoted) + " n'est pas une valeur entière correcte");
        }
    }
}

TEST(HeaderProbes, PortableMapHeaderMayOutrunTheReadBuffer) {
    std::string text = "P6\n";
    text += "#" + std::string(5000, 'x') + "\n"; // a comment longer than one buffer
    text += std::string(4000, ' ') + "17\n23\n";
    ExpectDescribed(Probe(".ppm", Text(text)), 17, 23, 6);
}

TEST(HeaderProbes, GifCutAndWavefront) {
    ExpectDescribed(Probe(".gif", Gif("GIF89a", 65535, 1)), 65535, 1, 3, "CompuServe images");
    ExpectDescribed(Probe(".gif", Gif("gif87a", 3, 4)), 3, 4, 3); // case does not matter
    EXPECT_FALSE(Probe(".gif", Gif("GIT89a", 3, 4)).described);
    EXPECT_FALSE(Probe(".gif", Gif("GIF89a", 0, 0)).described);

    Bytes cut(4);
    cut.U16LE(0, 300).U16LE(2, 150);
    ExpectDescribed(Probe(".cut", cut), 300, 150, 3, "Dr. Halo images");

    ExpectDescribed(Probe(".rla", Wavefront(0, 511, 0, 511, 3, 0)), 512, 512, 6,
                    "SGI Wavefront images");
    // Rows may run either way; a matte channel makes it 32-bit.
    ExpectDescribed(Probe(".RPF", Wavefront(-10, 9, 99, 0, 4, 1)), 20, 100, 7);
    EXPECT_FALSE(Probe(".rla", Wavefront(0, 9, 0, 9, 1, 0)).described);
    EXPECT_FALSE(Probe(".rla", Wavefront(9, 0, 0, 9, 3, 0)).described); // right before left
}

TEST(HeaderProbes, BitmapLayouts) {
    ExpectDescribed(Probe(".bmp", Bitmap(127, 64, 24)), 127, 64, 6, "Image BitMap WINDOWS");
    ExpectDescribed(Probe(".DIB", Bitmap(3, 2, 32)), 3, 2, 7);
    ExpectDescribed(Probe(".rle", Bitmap(3, 2, 8)), 3, 2, 3);
    // Rows stored top down: the height is still a height.
    ExpectDescribed(Probe(".bmp", Bitmap(127, -64, 8)), 127, 64, 3);
    // The OS/2 header has 16-bit sizes.
    Bytes os2(26 + 768);
    os2.Text(0, "BM").U32LE(14, 12).U16LE(18, 127).U16LE(20, 64).U16LE(22, 1).U16LE(24, 8);
    ExpectDescribed(Probe(".bmp", os2), 127, 64, 3);
    ExpectDescribed(Probe(".bmp", Bitmap(3, 2, 16)), 3, 2, 5);
    // Negative widths and bit counts the reader refuses are not described.
    EXPECT_FALSE(Probe(".bmp", Bitmap(-3, 2, 8)).described);
    EXPECT_FALSE(Probe(".bmp", Bitmap(3, 2, 2)).described);
    EXPECT_FALSE(Probe(".bmp", Bitmap(3, INT32_MIN, 8)).described);
}

// A metafile reader that takes the first two bytes as its natural size and
// refuses a file that starts with 'X'.
class TFakeMetafile final : public TGraphic {
public:
    static const TGraphicClass& ClassInfo() {
        static const TGraphicClass info{"TFakeMetafile",
                                        [] { return std::make_unique<TFakeMetafile>(); }};
        return info;
    }
    const TGraphicClass& Class() const override { return ClassInfo(); }
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    void LoadFromStream(TStream& stream) override {
        uint8_t size[2];
        stream.ReadBuffer(size, 2);
        if (size[0] == 'X')
            throw EInvalidGraphic("refused");
        width_ = size[0];
        height_ = size[1];
    }
    void Draw(TCanvas&, const TRect&) const override {}
    std::unique_ptr<TGraphic> Clone() const override {
        return std::make_unique<TFakeMetafile>(*this);
    }

private:
    int width_ = 0, height_ = 0;
};

// The registry's metafile kinds read the file; without them (the engine's
// stand-ins refuse every file) metafiles are not described.
TEST(HeaderProbes, MetafilesAreDescribedByTheNaturalSizeTheirKindReads) {
    for (const char* extension : {".wmf", ".emf"})
        EXPECT_FALSE(Probe(extension, Bytes(64)).described) << extension;
    FormatRegistry().RegisterFormat("wmf", "fake", TFakeMetafile::ClassInfo());
    FormatRegistry().RegisterFormat("emf", "fake", TFakeMetafile::ClassInfo());
    struct Unregister {
        ~Unregister() { FormatRegistry().UnregisterFormatClass(TFakeMetafile::ClassInfo()); }
    } unregister;
    ExpectDescribed(Probe(".wmf", Bytes(2).U8(0, 200).U8(1, 100)), 200, 100, 0,
                    "Méta fichier WINDOWS");
    ExpectDescribed(Probe(".EMF", Bytes(2).U8(0, 7).U8(1, 9)), 7, 9, 0,
                    "Meta fichier amélioré WINDOWS");
    EXPECT_FALSE(Probe(".wmf", Bytes(2).U8(0, 'X')).described);
    EXPECT_FALSE(Probe(".wmf", Bytes(1)).described) << "a read error stays in the probe";
}

// Every probe over every shortened copy of a header it accepts: no read past
// the end (the sanitizer build checks), no error, no description.
TEST(HeaderProbes, ShortFilesFailQuietly) {
    const struct {
        const char* extension;
        Bytes bytes;
        size_t unread = 0; // trailing bytes the probe has no need of
    } files[] = {
        {".tif", Tiff(true, With(TiffSize(10, 10), {258, 3, {8, 8, 8}}))},
        {".tif", Tiff(false, With(TiffSize(10, 10), {258, 3, {8}})), 4}, // next directory
        {".gif", Gif("GIF89a", 3, 4)},
        {".cel", Autodesk(3, 4)},
        {".sgi", Sgi(3, 4, 3)},
        {".tga", Targa(3, 4, 24)},
        {".ppm", Text("P6\n3 4\n"), 1}, // the last number may end the file
        {".cut", Bytes(4).U16LE(0, 3).U16LE(2, 4)},
        {".rla", Wavefront(0, 2, 0, 3, 3, 0)},
        {".psd", Photoshop(3, 4, 3)},
        {".pcx", Pcx(3, 4, 8, 1)},
        {".bmp", Bitmap(3, 4, 24)},
        {".ico", Bytes(22).U16LE(2, 1).U16LE(4, 1).U8(6, 3).U8(7, 4).U16LE(12, 8)},
    };
    for (const auto& f : files) {
        const Probed whole = Probe(f.extension, f.bytes);
        ASSERT_GT(whole.width, 0) << f.extension << " fixture";
        for (size_t size = 0; size < f.bytes.data.size() - f.unread; ++size) {
            Bytes cut = f.bytes;
            cut.data.resize(size);
            Probed p;
            ASSERT_NO_THROW(p = Probe(f.extension, cut)) << f.extension << " cut to " << size;
            EXPECT_FALSE(p.described) << f.extension << " cut to " << size;
        }
    }
    EXPECT_FALSE(Probe(".pcd", Bytes(2050)).described);
}
