// The metafile player without a graphics library: natural sizes, the mapping
// of logical units, what each kind of record asks the painter to draw, and the
// refusal of damaged files.
#include "metafile/MetafilePlayer.h"
#include "metafile/TextEncoding.h"
#include "platform/Errors.h"
#include "support/LoadFailure.h"
#include "support/MetafileBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace vantile::metafile {
namespace {

using vantile::test::TBytes;
using vantile::test::TEmfBuilder;
using vantile::test::TWmfBuilder;

// Records every call, with paths reduced to their points.
class TRecordingPainter : public TMetafilePainter {
public:
    // One drawing call, flattened so that a test can compare it after the player has finished.
    // Blits are recorded here as well, with the kind "blit", so a count of shapes covers fills,
    // strokes and blits in the order they were asked for.
    struct Shape {
        std::string kind; // "fill" or "stroke"
        std::vector<TPointF> points;
        TColor color;
        TFillRule rule = TFillRule::Alternate;
        TBrushSpec::Kind brushKind = TBrushSpec::Kind::Solid;
        double width = 0;
        TRectF Box() const {
            // The box starts inside out so that the first point replaces all four sides. A shape
            // without points returns these starting values, with left greater than right.
            TRectF b{1e300, 1e300, -1e300, -1e300};
            for (TPointF p : points)
                b = {std::min(b.left, p.x), std::min(b.top, p.y), std::max(b.right, p.x),
                     std::max(b.bottom, p.y)};
            return b;
        }
    };
    std::vector<Shape> shapes;
    std::vector<TTextRun> texts;
    std::vector<TImageDraw> images;
    std::vector<TRgbaImage> imageCopies;
    // Length of the clip handed over last. Each SetClip call overwrites it instead of adding to
    // it, and it stays 0 when no clip is ever set.
    size_t clipSteps = 0;

    void SetClip(const TClip& clip) override { clipSteps = clip.size(); }
    void FillPath(const TPath& path, TFillRule rule, const TBrushSpec& brush, TMix) override {
        shapes.push_back({"fill", path.Points(), brush.color, rule, brush.kind, 0});
    }
    void StrokePath(const TPath& path, const TPenSpec& pen, TMix) override {
        shapes.push_back({"stroke", path.Points(), pen.color, {}, {}, pen.width});
    }
    void DrawImage(const TImageDraw& draw) override {
        images.push_back(draw);
        // The draw refers to its image through a pointer, and the tests look at the pixels after
        // Play has returned and its metafile data is gone. The pixels are therefore copied here;
        // read them from imageCopies, not through images[i].image.
        imageCopies.push_back(*draw.image);
    }
    void FillBlit(TPointF a, TPointF, TPointF c, TBlitOp, const TBrushSpec& brush) override {
        // Only the first and third corners are kept, which is enough for Box() to span an upright
        // rectangle.
        shapes.push_back({"blit", {a, c}, brush.color, {}, {}, 0});
    }
    double DrawText(const TTextRun& run) override {
        texts.push_back(run);
        // A constant width whatever the run holds, so no test that plays text depends on installed
        // fonts.
        return 10;
    }
};

TMetafileData Read(const std::vector<uint8_t>& bytes) {
    return TMetafileData::Read(bytes);
}

TRecordingPainter Play(const std::vector<uint8_t>& bytes) {
    const TMetafileData data = Read(bytes);
    TRecordingPainter painter;
    // The destination is exactly the natural size with its corner at (0, 0), so the recorded
    // coordinates are pixels of the picture at 96 dots per inch.
    PlayMetafile(data, painter, {0, 0, double(data.Info().width), double(data.Info().height)});
    return painter;
}

// Within a hundredth of a pixel: the test frames are whole hundredths of a millimetre.
void ExpectBox(const TRectF& box, double l, double t, double r, double b) {
    EXPECT_NEAR(box.left, l, 0.01);
    EXPECT_NEAR(box.top, t, 0.01);
    EXPECT_NEAR(box.right, r, 0.01);
    EXPECT_NEAR(box.bottom, b, 0.01);
}

// WMF function numbers used below.
enum : uint16_t {
    // The parameters of these records come last argument first: RECTANGLE takes bottom, right,
    // top, left, and SETWINDOWEXT takes the height before the width. Point lists, as in POLYGON,
    // keep the usual x, y order.
    SETMAPMODE = 0x103,
    SETWINDOWORG = 0x20B,
    SETWINDOWEXT = 0x20C,
    SETPOLYFILLMODE = 0x106,
    SAVEDC = 0x1E,
    RESTOREDC = 0x127,
    SELECTOBJECT = 0x12D,
    DELETEOBJECT = 0x1F0,
    CREATEPEN = 0x2FA,
    CREATEBRUSH = 0x2FC,
    CREATEFONT = 0x2FB,
    RECTANGLE = 0x41B,
    ELLIPSE = 0x418,
    POLYGON = 0x324,
    POLYPOLYGON = 0x538,
    ARC = 0x817,
    PIE = 0x81A,
    TEXTOUT = 0x521,
    SETTEXTALIGN = 0x12E,
    EXTTEXTOUT = 0xA32,
    INTERSECTCLIP = 0x416,
    EXCLUDECLIP = 0x415,
    STRETCHDIB = 0xF43,
};

// --- natural size ------------------------------------------------------------------

struct SizeCase {
    const char* name;
    std::vector<uint8_t> file;
    int width, height;
};

TEST(MetafileSize, ComesFromTheHeaderAt96DotsPerInch) {
    // A placeable side is units / units per inch * 96: 1440 / 1440 * 96 = 96. The large window
    // works alike with 1440 units to the inch: 14400 gives 960, while 200 x 150 is taken as
    // pixels. In mode 3 a unit is a hundredth of a millimetre, so 5080 is two inches or 192 px,
    // and the sign of the height is dropped. Without a window the rectangle from (10, 20) to (60,
    // 70) gives 50 x 50. EMF bounds include their last pixel: 39 - 10 + 1 = 30.
    const SizeCase cases[] = {
        {"placeable twips", TWmfBuilder().Placeable(0, 0, 1440, 720, 1440).Build(), 96, 48},
        // 1764 / 1000 in = 169.34 px: rounded to the nearest pixel.
        {"placeable rounding", TWmfBuilder().Placeable(-1082, 714, 682, 2361, 1000).Build(), 169,
         158},
        {"placeable reversed bounds", TWmfBuilder().Placeable(100, 100, 0, 0, 96).Build(), 100,
         100},
        {"plain, window in pixels",
         TWmfBuilder().Record(SETMAPMODE, {8}).Record(SETWINDOWEXT, {150, 200}).Build(), 200, 150},
        {"plain, large window read as twips",
         TWmfBuilder().Record(SETMAPMODE, {8}).Record(SETWINDOWEXT, {7200, 14400}).Build(), 960,
         480},
        {"plain, metric mode",
         TWmfBuilder().Record(SETMAPMODE, {3}).Record(SETWINDOWEXT, {-2540, 5080}).Build(), 192,
         96},
        {"plain, no window: what it draws",
         TWmfBuilder().Record(RECTANGLE, {70, 60, 20, 10}).Build(), 50, 50},
        {"emf frame", TEmfBuilder().Build(), 100, 50},
        {"emf without frame: its bounds",
         TEmfBuilder().Frame(0, 0, 0, 0).Bounds(10, 10, 39, 19).Build(), 30, 10},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TMetafileData data = Read(c.file);
        EXPECT_EQ(data.Info().width, c.width);
        EXPECT_EQ(data.Info().height, c.height);
    }
}

// Every run measures 30 across, 15 above its baseline and 5 below.
class TFixedTextMeasure final : public TTextMeasure {
public:
    TTextExtent Measure(const TTextRun&) const override { return {30, 15, 5}; }
};

// A plain WMF without a window is as large as what it draws, the whole box of
// each text run included, placed by its alignment and turned with its font.
TEST(MetafileSize, APlainWmfWithoutAWindowTakesInTheBoxOfItsText) {
    TBytes upright, turned;
    for (TBytes* font : {&upright, &turned}) {
        // Height, width, escapement, orientation and weight. The escapement counts tenths of a
        // degree counter-clockwise, so 900 is a quarter turn.
        font->I16(-20).I16(0).I16(font == &turned ? 900 : 0).I16(0).I16(400);
        // Three style bytes and the character set, four further one-byte settings written as a
        // single zero, then the face name "A" with its closing zero.
        font->U8(0).U8(0).U8(0).U8(0).U32(0).U8('A').U8(0);
    }
    // The rectangle covers (0, 0) to (50, 50), so a case shows the text only where its box sticks
    // out of that square. The font is the first object created and so sits in slot 0. TEXTOUT
    // carries its characters two to a word, the first in the low byte, followed by y and x.
    const auto withText = [](const TBytes& font, int align, int x, int y) {
        return TWmfBuilder()
            .Record(RECTANGLE, {50, 50, 0, 0})
            .Raw(CREATEFONT, font.data)
            .Record(SELECTOBJECT, {0})
            .Record(SETTEXTALIGN, {align})
            .Record(TEXTOUT, {2, 'H' | 'H' << 8, y, x})
            .Build();
    };
    // The size is that of the rectangle and the text box joined. At baseline alignment the text
    // spans y from 25 to 45, inside the square, so only the width grows to 70. Aligned right and
    // bottom at (10, 10), it reaches back to (-20, -10), giving 50 + 20 = 70 by 50 + 10 = 60.
    // Turned, it spans x from 40 to 60 and y from 10 to 40, so the height stays 50.
    const SizeCase cases[] = {
        // The box runs from (40, 40) to (70, 60).
        {"top left, at the right and bottom edges", withText(upright, 0, 40, 40), 70, 60},
        {"baseline: 15 above the origin, 5 below", withText(upright, 24, 40, 40), 70, 50},
        // The box runs from (-20, -10) to (10, 10).
        {"right and bottom, off the top left corner", withText(upright, 2 | 8, 10, 10), 70, 60},
        // Turned a quarter counter-clockwise: 20 across, 30 up from the origin.
        {"turned a quarter", withText(turned, 0, 40, 40), 60, 50},
        {"text alone",
         TWmfBuilder()
             .Raw(CREATEFONT, upright.data)
             .Record(SELECTOBJECT, {0})
             .Record(TEXTOUT, {1, 'H', 0, 0})
             .Build(),
         30, 20},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // This calls the overload that takes a measure, not the Read helper above, so that the
        // text has a box of known size while the natural size is worked out.
        const TMetafileData data = TMetafileData::Read(c.file, TFixedTextMeasure());
        EXPECT_EQ(data.Info().width, c.width);
        EXPECT_EQ(data.Info().height, c.height);
    }
}

TEST(MetafileSize, AHugePictureIsRefusedBeforeDrawing) {
    // 32767 x 32767 inches at one unit per inch.
    const auto file = TWmfBuilder().Placeable(-32767, -32767, 32767, 32767, 1).Build();
    // The refusal has to come from reading alone: no painter exists at this point, and the file
    // holds no drawing record that could cause it.
    EXPECT_THROW(Read(file), Exception);
}

// --- mapping ---------------------------------------------------------------------------

TEST(MetafileMapping, APlaceableWindowFillsTheDestinationEvenFlipped) {
    // Window from (0, 1000) with extent (1000, -1000): y grows upwards.
    const auto file = TWmfBuilder()
                          .Placeable(0, 0, 1000, 1000, 1000)
                          .Record(SETWINDOWORG, {1000, 0})
                          .Record(SETWINDOWEXT, {-1000, 1000})
                          .Record(RECTANGLE, {500, 250, 0, 0}) // bottom, right, top, left
                          .Build();
    const auto painter = Play(file); // 96 x 96
    // A rectangle is drawn with the default brush and pen, which makes two shapes, the fill first
    // and the outline second. Many of the counts below rest on this pair.
    ASSERT_EQ(painter.shapes.size(), 2u);
    // The window maps x by 96 / 1000, so 250 lands at 24. For y, (500 - 1000) / -1000 * 96 = 48
    // and (0 - 1000) / -1000 * 96 = 96: logical y = 0 is the bottom edge of the picture.
    ExpectBox(painter.shapes[0].Box(), 0, 48, 24, 96);
}

TEST(MetafileMapping, IsotropicKeepsProportions) {
    const auto file = TWmfBuilder()
                          .Placeable(0, 0, 200, 100, 96)
                          .Record(SETMAPMODE, {7})
                          .Record(SETWINDOWEXT, {100, 100})
                          .Record(RECTANGLE, {100, 100, 0, 0})
                          .Build();
    // The destination is 200 x 100 px and the window 100 x 100 units. The axes could scale by 2
    // and by 1; the smaller factor applies to both, and the result stays at the left edge instead
    // of being centred.
    ExpectBox(Play(file).shapes[0].Box(), 0, 0, 100, 100);
}

struct EmfMappingCase {
    const char* name;
    // Record types with their 32-bit fields, played in this order before the rectangle. The fields
    // are 64 bits wide so that one list can hold negative coordinates as well as the unsigned bit
    // patterns of floats.
    std::vector<std::pair<uint32_t, std::vector<int64_t>>> setup;
    TRectF expected; // of RECTANGLE(0, 0, 10, 10)
};

TEST(MetafileMapping, EmfModesMapLogicalUnitsThroughTheReferenceDevice) {
    // The reference device is 96 dpi and the frame 100 x 50 px: device pixels
    // are destination pixels.
    const float half = 0.5f;
    uint32_t halfBits;
    // The transform record stores floats, but the fields are written as integers. Copying the bits
    // keeps the value; a numeric conversion would turn 0.5 into 0.
    std::memcpy(&halfBits, &half, 4);
    const float one = 1.0f;
    uint32_t oneBits;
    std::memcpy(&oneBits, &one, 4);
    const float shift = 20.0f;
    uint32_t shiftBits;
    std::memcpy(&shiftBits, &shift, 4);
    // With origins, x = 0 becomes 0 - (-5) + 20 = 25 and y = 0 becomes 5. Extents of 10 x 10 onto
    // 40 x 20 scale by 4 and 2 in anisotropic mode; isotropic mode takes 2 for both, so the box is
    // 20 x 20. The world transform halves x and then shifts it by 20, so 0 to 10 becomes 20 to 25.
    const EmfMappingCase cases[] = {
        {"text", {}, {0, 0, 10, 10}},
        {"text with origins", {{10, {-5, -5}}, {12, {20, 0}}}, {25, 5, 35, 15}},
        // 0.1 mm units, y up: 10 units = 1 mm = 3.78 px.
        {"lometric", {{17, {2}}}, {0, -3.7795275590551, 3.7795275590551, 0}},
        {"anisotropic", {{17, {8}}, {9, {10, 10}}, {11, {40, 20}}}, {0, 0, 40, 20}},
        {"isotropic", {{17, {7}}, {9, {10, 10}}, {11, {40, 20}}}, {0, 0, 20, 20}},
        {"world transform", {{35, {halfBits, 0, 0, oneBits, shiftBits, 0}}}, {20, 0, 25, 10}},
    };
    for (const EmfMappingCase& c : cases) {
        SCOPED_TRACE(c.name);
        TEmfBuilder builder;
        for (const auto& [type, fields] : c.setup) {
            TBytes body;
            for (int64_t f : fields)
                body.U32(static_cast<uint32_t>(f));
            // The cast above keeps the low 32 bits, so -5 is stored as its usual two's complement
            // pattern and reads back as a signed -5.
            builder.Raw(type, body.data);
        }
        // EMF rectangles are given as left, top, right, bottom, the reverse of the WMF record.
        builder.Record(43, {0, 0, 10, 10});
        const auto painter = Play(builder.Build());
        ASSERT_EQ(painter.shapes.size(), 2u);
        const TRectF box = painter.shapes[0].Box();
        ExpectBox(box, c.expected.left, c.expected.top, c.expected.right, c.expected.bottom);
    }
}

TEST(MetafileMapping, SaveAndRestoreBringBackMappingObjectsAndClip) {
    // The pen is created before the save but selected after it, so the restore has to undo the
    // selection, the window and the clip together. The argument -1 asks for the most recently
    // saved state.
    const auto file = TWmfBuilder()
                          .Placeable(0, 0, 100, 100, 96)
                          .Record(CREATEPEN, {0, 1, 0, 0x00FF, 0}) // red
                          .Record(SAVEDC, {})
                          .Record(SELECTOBJECT, {0})
                          .Record(SETWINDOWEXT, {50, 50})
                          .Record(INTERSECTCLIP, {10, 10, 0, 0})
                          .Record(RESTOREDC, {-1})
                          .Record(RECTANGLE, {10, 10, 0, 0})
                          .Build();
    const auto painter = Play(file);
    ASSERT_EQ(painter.shapes.size(), 2u);
    // With the window of 100 units back in force a unit is one pixel. Had the window of 50
    // survived the restore, the box would reach to 20.
    ExpectBox(painter.shapes[1].Box(), 0, 0, 10, 10);
    // Shape 1 is the outline, so its colour tells the pen: black is the default one, red would be
    // the pen selected after the save.
    EXPECT_EQ(painter.shapes[1].color, (TColor{0, 0, 0}));
    // Whatever clip the painter was given last must be empty again.
    EXPECT_EQ(painter.clipSteps, 0u);
}

// --- records ---------------------------------------------------------------------------

TEST(MetafileRecords, ObjectsTakeTheLowestFreeSlotAndNullOnesDrawNothing) {
    const auto file = TWmfBuilder()
                          .Placeable(0, 0, 100, 100, 96)
                          .Record(CREATEPEN, {5, 0, 0, 0, 0})     // slot 0: null pen
                          .Record(CREATEBRUSH, {0, 0xFF00, 0, 0}) // slot 1: green
                          .Record(DELETEOBJECT, {0})
                          .Record(CREATEBRUSH, {1, 0, 0, 0}) // slot 0 again: null
                          .Record(SELECTOBJECT, {1})
                          .Record(RECTANGLE, {10, 10, 0, 0}) // green fill, black line
                          .Record(SELECTOBJECT, {0})
                          .Record(ELLIPSE, {10, 10, 0, 0}) // line only
                          .Build();
    const auto shapes = Play(file).shapes;
    // The ellipse adds a single outline because the second brush went into the slot freed by the
    // pen, and selecting 0 therefore picks the null brush. Had it been given slot 2 instead, the
    // green brush would still be in place and a fourth shape would appear.
    ASSERT_EQ(shapes.size(), 3u);
    EXPECT_EQ(shapes[0].kind, "fill");
    EXPECT_EQ(shapes[0].color, (TColor{0, 255, 0}));
    EXPECT_EQ(shapes[1].kind, "stroke");
    EXPECT_EQ(shapes[2].kind, "stroke");
}

TEST(MetafileRecords, PolygonsKeepTheirFillModeAndPolyPolygonsItsFigures) {
    const auto file =
        TWmfBuilder()
            .Placeable(0, 0, 100, 100, 96)
            .Record(SETPOLYFILLMODE, {2})
            .Record(POLYGON, {3, 0, 0, 10, 0, 0, 10})
            .Record(POLYPOLYGON, {2, 3, 4, 0, 0, 10, 0, 0, 10, 20, 20, 30, 20, 30, 30, 20, 30})
            .Build();
    const auto shapes = Play(file).shapes;
    // Each record gives one fill and one stroke: shapes 0 and 1 belong to the polygon, 2 and 3 to
    // the poly-polygon. Its parameters are the number of figures, the points in each, then all the
    // points, so 3 + 4 = 7 end up in one path.
    ASSERT_EQ(shapes.size(), 4u);
    EXPECT_EQ(shapes[0].rule, TFillRule::Winding);
    EXPECT_EQ(shapes[2].points.size(), 7u);
    ExpectBox(shapes[2].Box(), 0, 0, 30, 30);
}

TEST(MetafileRecords, ArcsTurnCounterClockwiseOnTheSurface) {
    // From the right-hand point to the top point of a circle: a quarter turn
    // through the upper right, not three quarters through the bottom.
    const auto file = TWmfBuilder()
                          .Placeable(0, 0, 100, 100, 96)
                          .Record(ARC, {0, 50, 50, 100, 100, 100, 0, 0})
                          .Record(PIE, {0, 50, 50, 100, 100, 100, 0, 0})
                          .Build();
    const auto shapes = Play(file).shapes;
    ASSERT_EQ(shapes.size(), 3u); // the arc's line, the pie's fill and line
    // The quarter stays within x from 50 to 100 and y from 0 to 50. An arc going the other way
    // round would reach x = 0 and y = 100, which the left and bottom sides would show.
    const TRectF arc = shapes[0].Box();
    EXPECT_NEAR(arc.left, 50, 1e-6);
    EXPECT_NEAR(arc.bottom, 50, 1e-6);
    EXPECT_NEAR(shapes[1].points.front().x, 50, 1e-6); // the pie starts at the centre
    EXPECT_NEAR(shapes[1].points.front().y, 50, 1e-6);
}

TEST(MetafileRecords, TextIsDecodedByItsCharacterSetAndPlacedByItsAlignment) {
    TBytes font;
    // Height -20, escapement 900 for 90 degrees, weight 700 and, as the last single byte,
    // character set 2, the symbol set. That set makes the bytes 'D' and 'x' decode to the Greek
    // capital delta and small xi.
    font.I16(-20).I16(0).I16(900).I16(0).I16(700).U8(0).U8(0).U8(0).U8(2).U32(0);
    for (char c : std::string("Symbol"))
        font.U8(static_cast<uint8_t>(c));
    font.U8(0);
    TBytes ext; // y, x, count, options, "Dx", spacing
    ext.I16(30).I16(10).I16(2).U16(0).U8('D').U8('x').I16(12).I16(8);
    // The first text comes before any font or alignment is set, so it shows the defaults: Western
    // decoding and alignment at the top. The alignment and the font that follow must reach the
    // second text only.
    const auto file = TWmfBuilder()
                          .Placeable(0, 0, 100, 100, 96)
                          .Record(TEXTOUT, {2, 0xE9 | 'a' << 8, 5, 5}) // "éa" at (5, 5)
                          .Record(0x12E, {24})                         // baseline
                          .Raw(CREATEFONT, font.data)
                          .Record(SELECTOBJECT, {0})
                          .Raw(EXTTEXTOUT, ext.data)
                          .Build();
    const auto texts = Play(file).texts;
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, u"\u00E9a");
    EXPECT_EQ(texts[0].vAlign, TVerticalAlign::Top);
    EXPECT_EQ(texts[1].text, u"\u0394\u03BE");
    EXPECT_EQ(texts[1].vAlign, TVerticalAlign::Baseline);
    EXPECT_DOUBLE_EQ(texts[1].font.height, -20);
    EXPECT_DOUBLE_EQ(texts[1].font.angle, 90);
    // The spacing values after the string become one advance for each character. A logical unit is
    // one pixel here, so they and the origin arrive unchanged.
    EXPECT_EQ(texts[1].advances, (std::vector<double>{12, 8}));
    EXPECT_DOUBLE_EQ(texts[1].origin.x, 10);
    EXPECT_DOUBLE_EQ(texts[1].origin.y, 30);
}

TEST(MetafileRecords, EmbeddedBitmapsAreDecodedAndStretchedOntoTheirRectangle) {
    // A 2 x 2 24-bit bitmap, bottom-up: blue, green / red, white.
    TBytes dib;
    // The positive height marks the rows as stored bottom-up. A row has 2 * 3 = 6 bytes of pixels
    // padded to 8, the next multiple of four, which gives the image size of 16.
    dib.U32(40).I32(2).I32(2).U16(1).U16(24).U32(0).U32(16).U32(0).U32(0).U32(0).U32(0);
    dib.U8(0).U8(0).U8(255).U8(255).U8(255).U8(255).U16(0); // bottom row: red, white
    dib.U8(255).U8(0).U8(0).U8(0).U8(255).U8(0).U16(0);     // top row: blue, green
    TBytes rec;
    rec.U32(0x00CC0020).U16(0).I16(2).I16(2).I16(0).I16(0); // rop, usage, source
    // Height 40 and width 20 from (5, 10) put the right edge at 25 and the bottom at 50. The
    // corners below are those of the destination, not of the 2 x 2 source.
    rec.I16(40).I16(20).I16(10).I16(5).Bytes(dib.data);     // dest h, w, y, x
    const auto file = TWmfBuilder().Placeable(0, 0, 100, 100, 96).Raw(STRETCHDIB, rec.data).Build();
    const auto painter = Play(file);
    ASSERT_EQ(painter.images.size(), 1u);
    const auto& draw = painter.images[0];
    EXPECT_EQ(draw.topLeft, (TPointF{5, 10}));
    EXPECT_EQ(draw.topRight, (TPointF{25, 10}));
    EXPECT_EQ(draw.bottomLeft, (TPointF{5, 50}));
    const TRgbaImage& image = painter.imageCopies[0];
    // The decoded rows run from the top down, so the row stored second comes first. Each pixel has
    // alpha in its highest byte and blue in its lowest.
    EXPECT_EQ(image.pixels,
              (std::vector<uint32_t>{0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF}));
}

TEST(MetafileText, CommonFacesMapToMetricCompatibleOnesAndOthersKeepTheirName) {
    // Letter case is ignored and an empty name falls back to the sans face. The whole name has to
    // match: "Arial Black" begins with a known name and is still left alone.
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"Arial", u"Liberation Sans"},
        {u"ARIAL", u"Liberation Sans"},
        {u"Helvetica", u"Liberation Sans"},
        {u"", u"Liberation Sans"},
        {u"Times New Roman", u"Liberation Serif"},
        {u"times new roman", u"Liberation Serif"},
        {u"Courier New", u"Liberation Mono"},
        {u"Courier", u"Liberation Mono"},
        {u"Symbol", u"Symbol"},
        {u"Wingdings", u"Wingdings"},
        {u"Arial Black", u"Arial Black"},
    };
    for (const auto& [face, expected] : cases)
        EXPECT_TRUE(SubstituteFace(face) == expected) << std::string(face.begin(), face.end());
}

TEST(MetafileRecords, ClipRectanglesBecomeClipSteps) {
    const auto file = TWmfBuilder()
                          .Placeable(0, 0, 100, 100, 96)
                          .Record(INTERSECTCLIP, {50, 50, 0, 0})
                          .Record(EXCLUDECLIP, {20, 20, 10, 10})
                          .Record(RECTANGLE, {10, 10, 0, 0})
                          .Build();
    // Both rectangles stay separate steps, the intersection and the exclusion; they are not merged
    // into one region.
    EXPECT_EQ(Play(file).clipSteps, 2u);
}

TEST(MetafileRecords, EmfPathsAreBuiltThenFilledOrUsedAsClip) {
    const auto file = TEmfBuilder()
                          .Record(59, {})      // begin path
                          .Record(27, {0, 0})  // move to
                          .Record(54, {10, 0}) // line to
                          .Record(54, {10, 10})
                          .Record(61, {})           // close figure
                          .Record(60, {})           // end path
                          .Record(63, {0, 0, 0, 0}) // stroke and fill
                          .Record(59, {})
                          .Record(43, {0, 0, 5, 5}) // rectangle into the path
                          .Record(60, {})
                          .Record(67, {5}) // select clip path: copy
                          .Build();
    const auto painter = Play(file);
    // While a path is open, lines and rectangles only add to it, so neither the two lines nor the
    // later rectangle reaches the painter. The two shapes are the fill and the stroke of the
    // triangle.
    ASSERT_EQ(painter.shapes.size(), 2u);
    EXPECT_EQ(painter.shapes[0].points.size(), 3u);
    // Selecting the second path as the clip with the copy mode replaces whatever clip there was,
    // leaving a single step.
    EXPECT_EQ(painter.clipSteps, 1u);
}

TEST(MetafileRecords, UnknownRecordsAreSkipped) {
    const auto file = TWmfBuilder()
                          .Placeable(0, 0, 100, 100, 96)
                          .Record(0x0ABC, {1, 2, 3})
                          .Record(RECTANGLE, {10, 10, 0, 0})
                          .Build();
    // Two shapes are the rectangle's fill and outline. The unknown record in front must be stepped
    // over by its own size, or the rectangle would not be found.
    EXPECT_EQ(Play(file).shapes.size(), 2u);
    const auto emf = TEmfBuilder().Record(250, {1, 2}).Record(43, {0, 0, 5, 5}).Build();
    EXPECT_EQ(Play(emf).shapes.size(), 2u);
}

// --- damaged files -----------------------------------------------------------------------

std::vector<uint8_t> Truncated(std::vector<uint8_t> bytes, size_t size) {
    bytes.resize(size);
    return bytes;
}

std::vector<uint8_t> Patched(std::vector<uint8_t> bytes, size_t at, uint32_t value) {
    // Writes the value with its lowest byte first, as metafiles store it: 0x10000 becomes 00 00 01
    // 00. All four bytes from the given position must lie within the file.
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
    return bytes;
}

TEST(MetafileDamage, IsRefusedWithTheMessage) {
    // Position 40 is the size field of the first WMF record, after 22 bytes of placeable header
    // and 18 of standard header. In the EMF, position 4 is the size of the header record and 92
    // that of the record after it.
    const auto wmf =
        TWmfBuilder().Placeable(0, 0, 100, 100, 96).Record(RECTANGLE, {1, 2, 3, 4}).Build();
    const auto emf = TEmfBuilder().Record(43, {0, 0, 5, 5}).Build();
    const struct {
        const char* name;
        std::vector<uint8_t> file;
    } cases[] = {
        {"empty", {}},
        {"not a metafile", std::vector<uint8_t>(64, 'x')},
        {"placeable, zero units per inch", TWmfBuilder().Placeable(0, 0, 10, 10, 0).Build()},
        {"placeable, empty bounds", TWmfBuilder().Placeable(0, 0, 0, 10, 96).Build()},
        {"record cut short", Truncated(wmf, wmf.size() - 10)},
        {"record size zero", Patched(wmf, 40, 0)},
        {"record size past the end", Patched(wmf, 40, 0x10000)},
        {"polygon count past its record",
         TWmfBuilder().Placeable(0, 0, 9, 9, 96).Record(POLYGON, {100, 0, 0, 1, 1}).Build()},
        {"poly-polygon counts past the points", TWmfBuilder()
                                                    .Placeable(0, 0, 9, 9, 96)
                                                    .Record(POLYPOLYGON, {2, 30000, 30000, 0, 0})
                                                    .Build()},
        {"plain WMF that draws nothing", TWmfBuilder().Build()},
        {"emf header larger than the file", Patched(emf, 4, 4000)},
        {"emf record size not a multiple of four", Patched(emf, 92, 21)},
        {"emf polyline count past its record",
         TEmfBuilder().Record(4, {0, 0, 0, 0, 1000000, 1, 1}).Build()},
        {"emf text offsets outside the record",
         TEmfBuilder().Record(84, {0, 0, 0, 0, 1, 0, 0, 0, 0, 3, 5000, 0, 0, 0, 0, 0, 0}).Build()},
    };
    for (const auto& c : cases) {
        // Read alone has to find each kind of damage, with nothing drawn, and all of them give the
        // same message. A plain WMF that draws nothing counts as damaged too, because it offers
        // nothing to take a size from.
        EXPECT_EQ(test::FailureMessage([&] { Read(c.file); }), kInvalidMetafile) << c.name;
    }
}

} // namespace
} // namespace vantile::metafile
