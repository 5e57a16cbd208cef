// Metafiles drawn through Qt onto raster images: the source-loading path, the
// destination's own pixels, text, embedded bitmaps and the registry entries.
#include "convert/SourceLoading.h"
#include "image/Bitmap.h"
#include "image/Canvas.h"
#include "image/Picture.h"
#include "image/PixelRows.h"
#include "image/Registry.h"
#include "info/ImageInfo.h"
#include "metafile/Icon.h"
#include "metafile/Metafile.h"
#include "metafile/TextEncoding.h"
#include "platform/Errors.h"
#include "platform/Stream.h"
#include "support/MetafileBuilder.h"
#include "support/TempDir.h"

#include <QFontInfo>
#include <gtest/gtest.h>

#include <array>

namespace vantile::metafile {
namespace {

using vantile::test::TBytes;
using vantile::test::TEmfBuilder;
using vantile::test::TWmfBuilder;

// Small metafiles are assembled in memory, loaded either from a temporary file through
// LoadSourceImage or from a stream through Load, and checked by reading single pixels back from a
// bitmap. The values here are the record functions given to TWmfBuilder. Record parameters stand
// in file order, the reverse of the drawing call's: a rectangle is bottom, right, top, left, and a
// text position is y before x. Created objects take slots from 0 upwards in order of creation, and
// SELECTOBJECT names them by slot, so moving a create record changes what later selections mean.
enum : uint16_t {
    SELECTOBJECT = 0x12D,
    CREATEPEN = 0x2FA,
    CREATEBRUSH = 0x2FC,
    CREATEFONT = 0x2FB,
    RECTANGLE = 0x41B,
    TEXTOUT = 0x521,
    SETBKMODE = 0x102,
    STRETCHDIB = 0xF43,
};

// ReadRowBGR takes the row before the column; one pixel is read and its bytes reversed, so results
// compare directly with the RGB constants.
std::array<uint8_t, 3> PixelRGB(const TBitmap& bitmap, int x, int y) {
    uint8_t bgr[3];
    ReadRowBGR(bitmap, y, x, 1, bgr);
    return {bgr[2], bgr[1], bgr[0]};
}

using RGB = std::array<uint8_t, 3>;
constexpr RGB kWhite{255, 255, 255}, kRed{255, 0, 0}, kGrey{128, 128, 128};

// A 200 x 100 picture whose left half is a red rectangle without outline.
std::vector<uint8_t> HalfRedPicture() {
    // The pen takes slot 0 and the brush slot 1. The brush colour is split into two words, low
    // first: 0x00FF holds red 255 and green 0, and the next word holds blue 0. At 96 units to the
    // inch, 200 x 100 units become 200 x 100 pixels.
    return TWmfBuilder()
        .Placeable(0, 0, 200, 100, 96)
        .Record(CREATEPEN, {5, 0, 0, 0, 0})
        .Record(CREATEBRUSH, {0, 0x00FF, 0, 0})
        .Record(SELECTOBJECT, {0})
        .Record(SELECTOBJECT, {1})
        .Record(RECTANGLE, {100, 100, 0, 0})
        .Build();
}

// The parameters of a font record: bold Arial, 40 pixels to the em.
TBytes BoldArial40() {
    TBytes font;
    // A negative height asks for the em size instead of the cell height, and 700 is the bold
    // weight. Five words and eight bytes put the face name at offset 18.
    font.I16(-40).I16(0).I16(0).I16(0).I16(700).U8(0).U8(0).U8(0).U8(0).U32(0);
    for (char c : std::string("Arial"))
        font.U8(static_cast<uint8_t>(c));
    // The terminating zero also makes the record 18 + 6 = 24 bytes, a whole number of 16-bit
    // words, the unit in which WMF records are measured.
    font.U8(0);
    return font;
}

// The metafile outlives the stream, so it must hold everything needed for drawing once loading
// returns. A loading failure passes through to the caller.
TMetafile Load(const std::vector<uint8_t>& bytes) {
    TMetafile metafile;
    TMemoryStream stream(bytes);
    metafile.LoadFromStream(stream);
    return metafile;
}

// The kinds only this module draws (the unit tests load every other one):
// each ends as a raster image holding its pixels, whatever the extension's case.
TEST(MetafileDrawing, SourceLoadingGivesThePixelsOfMetafilesAndIconsInEitherCase) {
    TBytes icon; // one 4 x 2 entry of 24 bits, its mask opaque
    // The image data starts at 22, after the 6-byte header and one 16-byte entry. Its size is a
    // 40-byte header, two rows of 4 x 3 = 12 colour bytes, and two 4-byte mask rows.
    icon.U16(0).U16(1).U16(1).U8(4).U8(2).U8(0).U8(0).U16(1).U16(24).U32(40 + 24 + 8).U32(22);
    // The height here is 4 for a 2-pixel icon because it counts the colour rows and the mask rows
    // together.
    icon.U32(40).I32(4).I32(4).U16(1).U16(24).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0);
    for (int pixel = 0; pixel < 8; ++pixel)
        icon.U8(0).U8(0).U8(255);
    // Each mask row is padded to 32 bits, and a clear bit means the pixel is opaque.
    for (int row = 0; row < 2; ++row)
        icon.U32(0);
    const struct {
        const char* extension;
        std::vector<uint8_t> bytes;
        int width, height;
    } cases[] = {
        {"wmf", HalfRedPicture(), 200, 100},
        {"emf", TEmfBuilder().Build(), 100, 50},
        {"ico", icon.data, 4, 2},
    };
    vantile::test::TempDir dir;
    for (const auto& c : cases)
        for (const std::string& extension : {std::string(c.extension), ToUpperAscii(c.extension)}) {
            SCOPED_TRACE(extension);
            const auto path = dir / ("picture." + extension);
            TMemoryStream(c.bytes).SaveToFile(path);
            TPicture preview;
            LoadSourceImage(path, preview);
            // The cast proves that the picture holds a raster image and not the metafile or icon
            // itself. The assertion has to precede the uses of the pointer.
            const auto* bitmap = dynamic_cast<const TBitmap*>(preview.Graphic());
            ASSERT_NE(bitmap, nullptr);
            EXPECT_EQ(bitmap->Width(), c.width);
            EXPECT_EQ(bitmap->Height(), c.height);
            EXPECT_FALSE(bitmap->Bits().empty());
        }
}

TEST(MetafileDrawing, SourceLoadingGivesAWhiteRasterImageOfTheNaturalSize) {
    vantile::test::TempDir dir;
    const auto path = dir / "picture.WMF";
    TMemoryStream(HalfRedPicture()).SaveToFile(path);
    TPicture preview;
    LoadSourceImage(path, preview);
    const auto* bitmap = dynamic_cast<const TBitmap*>(preview.Graphic());
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->Width(), 200);
    EXPECT_EQ(bitmap->Height(), 100);
    EXPECT_EQ(PixelRGB(*bitmap, 50, 50), kRed);
    // Right and bottom edges are exclusive: 99 is the last red column and row, and column 100 is
    // already background.
    EXPECT_EQ(PixelRGB(*bitmap, 99, 99), kRed);
    EXPECT_EQ(PixelRGB(*bitmap, 100, 50), kWhite);
    EXPECT_EQ(PixelRGB(*bitmap, 199, 0), kWhite);
}

// The description gives a metafile the natural size it is loaded at, without
// colour count or depth, whatever its kind.
TEST(MetafileDrawing, DescribedWithTheSizeItIsLoadedAt) {
    // Without a placeable header the size comes from the drawing: 60 - 10 = 50 wide and 70 - 20 =
    // 50 high.
    const std::vector<uint8_t> plain =
        TWmfBuilder().Record(RECTANGLE, {70, 60, 20, 10}).Build(); // 50 x 50 drawn
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* description;
    } cases[] = {
        {"placeable.wmf", HalfRedPicture(), "Méta fichier WINDOWS\n\r200 x 100   20000 pixels"},
        {"plain.WMF", plain, "Méta fichier WINDOWS\n\r50 x 50   2500 pixels"},
        {"frame.emf", TEmfBuilder().Build(),
         "Meta fichier amélioré WINDOWS\n\r100 x 50   5000 pixels"},
        {"damaged.wmf", std::vector<uint8_t>(40, 7), ""},
    };
    vantile::test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / c.name;
        TMemoryStream(c.bytes).SaveToFile(path);
        EXPECT_EQ(DescribeImageFile(path), c.description);
        // The damaged file ends with its empty description, as there is no size to compare.
        if (*c.description == 0)
            continue;
        TPicture preview;
        LoadSourceImage(path, preview);
        // InfoImage() is given no path, so it reports state kept from earlier calls; compare it
        // before the next file is described.
        EXPECT_EQ(InfoImage().Width, preview.Width());
        EXPECT_EQ(InfoImage().Height, preview.Height());
    }
}

TEST(MetafileDrawing, StretchesIntoItsRectangleAndLeavesTheRestOfTheCanvas) {
    const TMetafile metafile = Load(HalfRedPicture());
    TBitmap canvas(60, 40, TPixelFormat::pf24bit);
    // Grey occurs nowhere in the metafile, so a background painted by the drawing code would show
    // up as a wrong colour.
    canvas.Canvas().brushColor = {128, 128, 128};
    canvas.Canvas().FillRect({0, 0, 60, 40});
    // Both directions shrink to a fifth, so the red 100 x 100 square covers columns and rows 10 to
    // 29. The probe at (29, 29) is its last pixel, and (35, 15) lies in the picture's empty half.
    canvas.Canvas().StretchDraw({10, 10, 50, 30}, metafile); // 40 x 20
    EXPECT_EQ(PixelRGB(canvas, 15, 15), kRed);
    EXPECT_EQ(PixelRGB(canvas, 29, 29), kRed);
    EXPECT_EQ(PixelRGB(canvas, 35, 15), kGrey); // unpainted: the canvas shows
    EXPECT_EQ(PixelRGB(canvas, 5, 5), kGrey);
    EXPECT_EQ(PixelRGB(canvas, 55, 35), kGrey);
}

TEST(MetafileDrawing, DrawsTextInTheTextColor) {
    const TBytes font = BoldArial40();
    const auto bytes = TWmfBuilder()
                           .Placeable(0, 0, 100, 60, 96)
                           .Raw(CREATEFONT, font.data)
                           .Record(SELECTOBJECT, {0})
                           .Record(SETBKMODE, {1})
                           .Record(TEXTOUT, {2, 'H' | 'H' << 8, 10, 10})
                           .Build();
    const TMetafile metafile = Load(bytes);
    TBitmap canvas;
    // Assigning to an empty bitmap gives it the metafile's size as well as its pixels, so the
    // loops below take their limits from the canvas.
    canvas.Assign(&metafile);
    int dark = 0, darkOutside = 0;
    for (int y = 0; y < canvas.Height(); ++y)
        for (int x = 0; x < canvas.Width(); ++x) {
            const RGB p = PixelRGB(canvas, x, y);
            // No text colour is set, so the default black applies. The limit of 100 ignores the
            // pale pixels that smoothing leaves around the letters.
            const bool isDark = p[0] < 100 && p[1] < 100 && p[2] < 100;
            // The box starts two pixels before the text origin of (10, 10). Two bold capitals of
            // about 29 pixels each end near x = 68, just inside its right edge.
            const bool inside = x >= 8 && x < 70 && y >= 8 && y < 55;
            (inside ? dark : darkOutside) += isDark;
        }
    EXPECT_GT(dark, 100) << "no text drawn";
    EXPECT_EQ(darkOutside, 0);
}

// A plain WMF that sets no window is sized by what it draws: text written at
// its right and bottom edges is drawn whole.
TEST(MetafileDrawing, APlainWmfIsLargeEnoughForTheTextAtItsEdges) {
    const TBytes font = BoldArial40();
    const auto bytes = TWmfBuilder()
                           .Record(CREATEPEN, {5, 0, 0, 0, 0})
                           .Record(CREATEBRUSH, {0, 0x00FF, 0, 0})
                           .Record(SELECTOBJECT, {0})
                           .Record(SELECTOBJECT, {1})
                           .Record(RECTANGLE, {50, 50, 0, 0}) // red, without outline
                           .Raw(CREATEFONT, font.data)
                           .Record(SELECTOBJECT, {2})
                           .Record(SETBKMODE, {1})
                           .Record(TEXTOUT, {2, 'H' | 'H' << 8, 40, 40}) // top left at (40, 40)
                           .Build();
    const TMetafile metafile = Load(bytes);
    // The rectangle alone would make the picture 50 x 50, so these limits are met only if the text
    // counts towards the size.
    EXPECT_GT(metafile.Width(), 40 + 40) << "two capitals of a 40-pixel font";
    EXPECT_GT(metafile.Height(), 40 + 30);
    TBitmap canvas;
    canvas.Assign(&metafile);
    int darkRight = 0, darkBelow = 0, darkOnEdge = 0;
    for (int y = 0; y < canvas.Height(); ++y)
        for (int x = 0; x < canvas.Width(); ++x) {
            const RGB p = PixelRGB(canvas, x, y);
            // One bright channel is enough to skip a pixel, which removes the red rectangle as
            // well as the white background and leaves only the black text.
            if (p[0] > 100 || p[1] > 100 || p[2] > 100)
                continue;
            // Each comparison adds 0 or 1, and a pixel beyond both edges counts in both sums.
            darkRight += x >= 50;
            darkBelow += y >= 50;
            // A dark pixel in the last column or row would suggest a letter cut off by the
            // picture's edge.
            darkOnEdge += x == canvas.Width() - 1 || y == canvas.Height() - 1;
        }
    EXPECT_GT(darkRight, 100) << "the text beyond the rectangle is drawn";
    EXPECT_GT(darkBelow, 100);
    EXPECT_EQ(darkOnEdge, 0) << "the text ends inside the picture";
}

// Text takes the same room on every machine only if the faces metafiles name
// resolve to the installed metric-compatible ones, never to a fallback.
TEST(MetafileDrawing, CommonFacesResolveToTheirMetricCompatibleFaces) {
    for (const std::u16string face : {u"Arial", u"Times New Roman", u"Courier New", u""}) {
        const std::u16string substitute = SubstituteFace(face);
        const QString family = QString::fromStdU16String(substitute);
        const QFont font(family);
        // QFontInfo reports the family actually matched, while QFont would merely return the name
        // it was asked for, even when that font is absent.
        EXPECT_EQ(QFontInfo(font).family(), family)
            << "install the font package the program depends on (fonts-liberation2)";
    }
}

TEST(MetafileDrawing, EmbeddedBitmapsKeepTheirPixels) {
    // 2 x 2, bottom-up: red, white / blue, green; stretched to 20 x 40 at (5, 10).
    TBytes dib;
    // The image size of 16 is two rows of 2 x 3 = 6 bytes, each padded to 8 by the U16(0) that
    // ends it.
    dib.U32(40).I32(2).I32(2).U16(1).U16(24).U32(0).U32(16).U32(0).U32(0).U32(0).U32(0);
    dib.U8(0).U8(0).U8(255).U8(255).U8(255).U8(255).U16(0);
    dib.U8(255).U8(0).U8(0).U8(0).U8(255).U8(0).U16(0);
    TBytes rec;
    rec.U32(0x00CC0020).U16(0).I16(2).I16(2).I16(0).I16(0);
    // The destination is height, width, y, x. Each source pixel becomes 10 wide and 20 high, so
    // the colours meet at x = 15 and y = 30, and the probes keep clear of those seams.
    rec.I16(40).I16(20).I16(10).I16(5).Bytes(dib.data);
    const TMetafile metafile =
        Load(TWmfBuilder().Placeable(0, 0, 60, 60, 96).Raw(STRETCHDIB, rec.data).Build());
    TBitmap canvas;
    canvas.Assign(&metafile);
    EXPECT_EQ(PixelRGB(canvas, 8, 15), (RGB{0, 0, 255}));  // top left: blue
    EXPECT_EQ(PixelRGB(canvas, 20, 15), (RGB{0, 255, 0})); // top right: green
    EXPECT_EQ(PixelRGB(canvas, 8, 45), kRed);              // bottom left
    EXPECT_EQ(PixelRGB(canvas, 20, 45), kWhite);
    EXPECT_EQ(PixelRGB(canvas, 30, 30), kWhite); // outside: untouched
}

TEST(MetafileDrawing, ADamagedFileLeavesTheMetafileAsItWas) {
    // A valid picture is loaded first, so that the width read after the exception shows whether
    // the failed load disturbed it.
    TMetafile metafile = Load(HalfRedPicture());
    auto bytes = HalfRedPicture();
    bytes.resize(bytes.size() - 9);
    TMemoryStream stream(bytes);
    EXPECT_THROW(metafile.LoadFromStream(stream), EInvalidGraphic);
    EXPECT_EQ(metafile.Width(), 200);
}

TEST(MetafileDrawing, TheRegistryHoldsTheModulesKinds) {
    // Addresses are compared, so the lookup must return the very same class record. WMF and EMF
    // share one class, and the mixed case of the names shows that case is ignored.
    EXPECT_EQ(FormatRegistry().FindFormat("WMF"), &TMetafile::ClassInfo());
    EXPECT_EQ(FormatRegistry().FindFormat("emf"), &TMetafile::ClassInfo());
    EXPECT_EQ(FormatRegistry().FindFormat("ico"), &TIcon::ClassInfo());
    // This depends on registration order: the wmf entry has to come before all others.
    EXPECT_EQ(FormatRegistry().Entries().front().extension, "wmf");
}

} // namespace
} // namespace vantile::metafile
