// Reading and writing GIF files and the block objects: signatures, tables,
// extensions, warnings on damaged files, and the bytes the writer produces.
#include "GifTestSupport.h"

#include "platform/Warnings.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vantile;
using namespace vantile::GIFImage;
using namespace vantile::test;

namespace {

// A signature, a logical screen and a global table of 2^tableBits greys.
Bytes Header(int width, int height, int tableBits, const char* signature = "GIF89a") {
    Bytes out = Text(signature);
    // The high bit announces a global table and the low three bits hold its size in bits minus
    // one: tableBits 3 gives 0x82, which a reader takes as 2^(2+1) = 8 entries. With tableBits 0
    // the byte is 0 and no table may follow.
    const uint8_t packed = tableBits > 0 ? static_cast<uint8_t>(0x80 | (tableBits - 1)) : 0;
    // Width and height go out low byte first, as GIF stores its 16-bit numbers. With the signature
    // this makes 13 bytes before the table.
    out.insert(out.end(),
               {static_cast<uint8_t>(width), static_cast<uint8_t>(width >> 8),
                static_cast<uint8_t>(height), static_cast<uint8_t>(height >> 8), packed, 0, 0});
    // Entry i is the grey (i, i, i), so the last entry shows whether the whole table was read. The
    // test on tableBits is needed because 1 << 0 would still write one entry when no table is
    // announced.
    for (int i = 0; tableBits > 0 && i < (1 << tableBits); ++i)
        out.insert(out.end(), 3, static_cast<uint8_t>(i));
    return out;
}

// An image descriptor at (0, 0) and data holding the single value 0.
Bytes Image(int width = 1, int height = 1, uint8_t packed = 0, uint8_t separator = 0x2C) {
    // The separator is a parameter so that a test can put a wrong byte where 0x2C is due.
    Bytes out{separator, 0, 0, 0, 0};
    // The pixel data below stays the same whatever size is announced here, so a frame larger than
    // one pixel gets only its first value from the data.
    out.insert(out.end(),
               {static_cast<uint8_t>(width), static_cast<uint8_t>(width >> 8),
                static_cast<uint8_t>(height), static_cast<uint8_t>(height >> 8), packed});
    // Code size 2: clear, 0, end at 3 bits.
    out.insert(out.end(), {0x02, 0x02, 0x44, 0x01, 0x00});
    return out;
}

const Bytes kTrailerByte{0x3B};

// Keeps the image beside its warnings and error text, so that a test can look at what was read and
// what was reported together.
struct Loaded {
    std::unique_ptr<TGIFImage> image = std::make_unique<TGIFImage>();
    WarningLog warnings;
    std::string error = "no error";
};

// The log is attached before reading starts, or warnings raised during the load would be lost. An
// exception becomes text in error, so damaged files can be listed in tables next to the message
// they should give.
std::unique_ptr<Loaded> Load(const Bytes& file) {
    auto loaded = std::make_unique<Loaded>();
    loaded->warnings.Attach(*loaded->image);
    TMemoryStream stream(file);
    loaded->error = ErrorOf([&] { loaded->image->LoadFromStream(stream); });
    return loaded;
}

// Errors from writing pass through to the caller; a test that expects one wraps the call in
// ErrorOf.
Bytes Save(const TGIFImage& image) {
    TMemoryStream stream;
    image.SaveToStream(stream);
    return stream.Data();
}

// Writes one block without the file around it, so the bytes can be compared from the block's own
// introducer onwards.
Bytes SaveItem(const TGIFItem& item) {
    TMemoryStream stream;
    item.SaveToStream(stream);
    return stream.Data();
}

// Saves the whole image because the version depends on what its frames hold at the time of
// writing.
std::string Signature(const TGIFImage& image) {
    const Bytes file = Save(image);
    return std::string(file.begin(), file.begin() + 6);
}

// A frame of width x 1 zero pixels with the given local table, added to image.
TGIFSubImage& AddFrame(TGIFImage& image, int width, const std::vector<TRGB>& table) {
    auto frame = std::make_unique<TGIFSubImage>(image);
    // The reference is taken before the pointer is moved into the image. The move changes the
    // owner, not the frame's address, so the reference stays good while the image keeps the frame.
    TGIFSubImage& added = *frame;
    image.AddFrame(std::move(frame));
    // Setting the bounds also widens the logical screen: in a new image, width 2 gives a screen of
    // 2 x 1.
    added.SetFrameBounds(0, 0, width, 1);
    // An empty table leaves the frame without local colours, as the tests that rely on the global
    // table need.
    added.LocalColors().ImportPalette(table);
    return added;
}

const std::vector<TRGB> kBlackWhite{{0, 0, 0}, {255, 255, 255}};

// --- reading -----------------------------------------------------------------

TEST(GifReader, SignaturesItAcceptsAndRefuses) {
    // The refused files fail at different depths: no signature at all, 3 of the 7 descriptor
    // bytes, and a table announced by 0x81 as 4 entries (12 bytes) of which 3 bytes exist.
    const struct {
        const char* what;
        Bytes file;
        std::string error;
    } cases[] = {
        {"upper case", Concat({Header(1, 1, 1), Image(), kTrailerByte}), "no error"},
        {"lower case", Concat({Header(1, 1, 1, "gif89a"), Image(), kTrailerByte}), "no error"},
        {"after 4 bytes of the file's own",
         Concat({Text("abcd"), Header(1, 1, 1), Image(), kTrailerByte}), "no error"},
        {"no signature", Concat({Text("PNG89a"), Text("0123456789")}), "Invalid GIF signature"},
        {"cut in the screen descriptor", Concat({Text("GIF89a"), {1, 0, 1}}),
         "Premature end of data"},
        {"cut in the global table", Concat({Text("GIF89a"), {1, 0, 1, 0, 0x81, 0, 0}, {1, 2, 3}}),
         "Premature end of data"},
    };
    for (const auto& c : cases) {
        const auto loaded = Load(c.file);
        EXPECT_EQ(loaded->error, c.error) << c.what;
        if (c.error == "no error") {
            EXPECT_EQ(loaded->image->Frames().Count(), 1) << c.what;
        }
    }
}

TEST(GifReader, AFailedLoadPutsTheStreamBackWhereTheFileBegan) {
    // The file starts after three foreign bytes and its header is sound. The load fails only in
    // the unknown extension, which announces 5 bytes where 1 is left.
    TMemoryStream stream(Concat({Text("xyz"), Header(1, 1, 1), {0x21, 0x99, 5, 1}}));
    stream.SetPosition(3);
    TGIFImage image;
    EXPECT_EQ(ErrorOf([&] { image.LoadFromStream(stream); }), "Premature end of data");
    // The expected position is where the load began, neither 0 nor the point of failure near the
    // end of the data.
    EXPECT_EQ(stream.Position(), 3);
}

TEST(GifReader, GlobalTableSizeFromTheScreenDescriptor) {
    // Size fields 2 and 7 stand for 8 and 256 entries; 256 is the largest table the three bits can
    // announce.
    for (const auto& [tableBits, entries] : {std::pair{3, 8}, std::pair{8, 256}}) {
        const auto loaded = Load(Concat({Header(1, 1, tableBits), Image(), kTrailerByte}));
        ASSERT_EQ(loaded->error, "no error");
        EXPECT_EQ(loaded->image->Header().GlobalColors().Count(), entries);
        EXPECT_EQ(loaded->image->Header().GlobalColors().Entries().back(),
                  (TRGB{uint8_t(entries - 1), uint8_t(entries - 1), uint8_t(entries - 1)}));
        EXPECT_EQ(loaded->image->Frames().Count(), 1);
    }
}

TEST(GifReader, ACommentAfterTheLastImageMakesAnEmptyFrame) {
    // Extensions belong to the image that follows them. Here only the trailer follows, so the
    // comment needs a frame of its own to be kept in.
    const auto loaded =
        Load(Concat({Header(1, 1, 1), Image(), {0x21, 0xFE, 3, 'a', 'b', 'c', 0}, kTrailerByte}));
    ASSERT_EQ(loaded->error, "no error");
    ASSERT_EQ(loaded->image->Frames().Count(), 2);
    const TGIFSubImage& last = loaded->image->Frames()[1];
    EXPECT_TRUE(last.Empty());
    ASSERT_EQ(last.Extensions().Count(), 1);
    // The pointer form of the cast gives null for another class, which the next check catches
    // before the lines are read.
    const auto* comment = dynamic_cast<const TGIFCommentExtension*>(&last.Extensions()[0]);
    ASSERT_NE(comment, nullptr);
    EXPECT_EQ(comment->Lines(), TTextLines{"abc"});
    EXPECT_TRUE(loaded->warnings.messages.empty());
}

TEST(GifReader, ExtensionsItRefuses) {
    const Bytes header = Header(1, 1, 1);
    // An application block must hold exactly 11 bytes, 8 of identifier and 3 of authentication
    // code, so 5 and 12 are both refused. In the last case the sub-block has 2 bytes: the id 1 and
    // only half of the 16-bit loop count. An image and a trailer follow each one, so the error
    // cannot come from the end of the file.
    const struct {
        const char* what;
        Bytes extension;
        std::string error;
    } cases[] = {
        {"application block of 5 bytes",
         {0x21, 0xFF, 5, 1, 2, 3, 4, 5, 0},
         "Unsupported Application Extension block size"},
        {"application block of 12 bytes", Concat({{0x21, 0xFF, 12}, Text("NETSCAPE2.0x"), {0}}),
         "Unsupported Application Extension block size"},
        {"loop sub-block too short for its count",
         Concat({{0x21, 0xFF, 11}, Text("NETSCAPE2.0"), {2, 1, 0, 0}}), "Invalid GIF data"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Load(Concat({header, c.extension, Image(), kTrailerByte}))->error, c.error)
            << c.what;
}

TEST(GifReader, ExtensionsOfUnknownLabelsAreSkippedWithAWarning) {
    // The sub-blocks hold a separator and a trailer byte: only the counts say
    // where the block ends. A known extension after it is still read.
    const Bytes unknown{0x21, 0x99, 3, 0x2C, 0x3B, 0x21, 1, 0x3B, 0};
    const Bytes comment{0x21, 0xFE, 2, 'o', 'k', 0};
    // This collects the application's general warnings, a different channel from the log that Load
    // attaches to the image. It has to exist before the load.
    WarningCollector collector;
    const auto loaded =
        Load(Concat({Header(1, 1, 1), unknown, unknown, comment, Image(), kTrailerByte}));
    ASSERT_EQ(loaded->error, "no error");
    ASSERT_EQ(loaded->image->Frames().Count(), 1);
    const TGIFExtensionList& extensions = loaded->image->Frames()[0].Extensions();
    // Skipped extensions leave no object behind, so only the comment is counted.
    ASSERT_EQ(extensions.Count(), 1);
    EXPECT_NE(dynamic_cast<const TGIFCommentExtension*>(&extensions[0]), nullptr);
    EXPECT_FALSE(loaded->image->Frames()[0].Empty());
    // The file holds the unknown extension twice, yet one warning is expected for the label.
    EXPECT_EQ(collector.Warnings(),
              std::vector<std::string>{"extension GIF inconnue (0x99) ignorée"});
    EXPECT_TRUE(loaded->warnings.messages.empty()) << "the codec's own handler hears nothing";
}

TEST(GifReader, AFileThatEndsInsideAnUnknownExtensionFails) {
    // The header before each tail is complete, so the data runs out inside the extension. The
    // fourth case has a whole sub-block of 2 bytes but lacks the next count: without a zero count
    // the extension is not finished.
    const struct {
        const char* what;
        Bytes tail;
    } cases[] = {
        {"before the label", {0x21}},
        {"before the first count", {0x21, 0x99}},
        {"inside a sub-block", {0x21, 0x99, 4, 1, 2}},
        {"where the next count is due", {0x21, 0x99, 2, 1, 2}},
        {"an application block cut in its identifier", {0x21, 0xFF, 11, 'N', 'E'}},
    };
    for (const auto& c : cases) {
        WarningCollector collector;
        EXPECT_EQ(Load(Concat({Header(1, 1, 1), c.tail}))->error, "Premature end of data")
            << c.what;
    }
}

TEST(GifReader, ApplicationExtensionsFindTheirClass) {
    // ANIMEXTS1.0 is read by the same class as NETSCAPE2.0. The sub-block 3, 1, 5, 0 carries id 1
    // and loop count 5; 5, 2, 0x10, 0, 0, 0 carries id 2 and a 32-bit buffer size of 16, low byte
    // first.
    const Bytes loop =
        Concat({{0x21, 0xFF, 11}, Text("ANIMEXTS1.0"), {3, 1, 5, 0, 5, 2, 0x10, 0, 0, 0, 0}});
    const Bytes unknown = Concat({{0x21, 0xFF, 11}, Text("ABCDEFGH1.0"), {3, 1, 2, 3, 2, 9, 9, 0}});
    const auto loaded = Load(Concat({Header(1, 1, 1), loop, unknown, Image(), kTrailerByte}));
    ASSERT_EQ(loaded->error, "no error");
    const TGIFExtensionList& extensions = loaded->image->Frames()[0].Extensions();
    ASSERT_EQ(extensions.Count(), 2);
    const auto* looping = dynamic_cast<const TGIFAppExtNSLoop*>(&extensions[0]);
    ASSERT_NE(looping, nullptr);
    EXPECT_EQ(looping->LoopCount, 5);
    EXPECT_EQ(looping->BufferSize, 16u);
    const auto* raw = dynamic_cast<const TGIFUnknownAppExtension*>(&extensions[1]);
    ASSERT_NE(raw, nullptr);
    // The two sub-blocks stay apart instead of being joined, which is what lets the writer
    // reproduce the same cuts.
    EXPECT_EQ(raw->Blocks(), (std::vector<Bytes>{{1, 2, 3}, {9, 9}}));
    // Unknown application data goes back out unchanged.
    EXPECT_EQ(SaveItem(*raw), unknown);
}

TEST(GifReader, DamageItReadsPastWithWarnings) {
    // The unknown byte 0x99 ends the reading and warns twice, once for the block and once for the
    // trailer it stands in place of, while a file that simply stops after its image gives no
    // warning. A graphic control block cut short only warns and still leaves a frame, unlike the
    // unknown extensions above, where the same cut fails the load.
    const struct {
        const char* what;
        Bytes file;
        std::vector<std::string> warnings;
        int frames;
    } cases[] = {
        {"unknown block where a frame may start",
         Concat({Header(1, 1, 1), Image(), {0x99}}),
         {"Unknown GIF block type", "Invalid Image trailer"},
         1},
        {"no trailer after the last image data", Concat({Header(1, 1, 1), Image()}), {}, 1},
        {"zero bytes between blocks",
         Concat({Header(1, 1, 1), {0, 0}, Image(), {0, 0}, kTrailerByte}),
         {},
         1},
        {"a stray byte after an extension is read as the separator",
         Concat({Header(1, 1, 1), {0x21, 0xFE, 1, 'a', 0}, Image(1, 1, 0, 0x05), kTrailerByte}),
         {"Invalid extension introducer"},
         1},
        {"graphic control block cut by the end of the file",
         Concat({Header(1, 1, 1), {0x21, 0xF9, 4, 1}}),
         {"Premature end of data"},
         1},
    };
    for (const auto& c : cases) {
        const auto loaded = Load(c.file);
        EXPECT_EQ(loaded->error, "no error") << c.what;
        // The whole list is compared, so an additional warning or another order fails too.
        EXPECT_EQ(loaded->warnings.messages, c.warnings) << c.what;
        EXPECT_EQ(loaded->image->Frames().Count(), c.frames) << c.what;
    }
}

TEST(GifReader, AFrameOfNoSizeTakesTheScreenAndTransparentFillsTheRest) {
    // A transparent graphic control extension with index 1, then a 0 x 0
    // frame whose data holds one value.
    const auto loaded = Load(
        Concat({Header(3, 2, 1), {0x21, 0xF9, 4, 0x01, 0, 0, 1, 0}, Image(0, 0), kTrailerByte}));
    ASSERT_EQ(loaded->error, "no error");
    // The 0 x 0 descriptor is reported, then replaced by the 3 x 2 screen size.
    EXPECT_EQ(loaded->warnings.messages,
              std::vector<std::string>{"Image exceeds Logical Screen size"});
    const TGIFSubImage& frame = loaded->image->Frames()[0];
    EXPECT_EQ(frame.Width(), 3);
    EXPECT_EQ(frame.Height(), 2);
    EXPECT_TRUE(frame.IsTransparent());
    // The data supplies one value, 0, for the first pixel. The other five keep the fill value,
    // which is the transparent index 1 from the control extension.
    EXPECT_EQ(Bytes(frame.Pixels().begin(), frame.Pixels().end()), (Bytes{0, 1, 1, 1, 1, 1}));
}

TEST(GifReader, FramesStayWithinThePixelLimitTogether) {
    // The limit is static and shared with the other tests in the process, so it is saved here and
    // put back before the first check.
    const int64_t limit = TBitmap::MaxPixels();
    TBitmap::SetMaxPixels(100);
    // Each frame has 60 pixels and would pass alone; together they make 120, over the limit of
    // 100.
    const auto two = Load(Concat({Header(10, 10, 1), Image(10, 6), Image(10, 6), kTrailerByte}));
    const auto huge = Load(Concat({Header(1, 1, 1), Image(65535, 65535), kTrailerByte}));
    TBitmap::SetMaxPixels(limit);
    EXPECT_EQ(two->error, "GIF frames too large: together they exceed the limit of 100 pixels");
    // Searching backwards from position 0 can match only at the start, so this compares the
    // beginning of the message and leaves the rest open.
    EXPECT_EQ(huge->error.rfind("Image trop grande", 0), 0u) << huge->error;
}

// --- writing -----------------------------------------------------------------

TEST(GifWriter, WritesATwoPixelFrameExactly) {
    TGIFImage image;
    AddFrame(image, 2, kBlackWhite);
    // The screen size 2 x 1 comes from the frame's bounds. The screen's packed byte is 0 because
    // there is no global table, and 0x80 in the descriptor announces a local table of 2 entries.
    // The code bytes 0x04, 0x0A hold clear 4, 0, 0 and end 5 at 3 bits each, low bits first.
    const Bytes expected = Concat({Text("GIF87a"),
                                   {2, 0, 1, 0, 0x00, 0, 0},
                                   {0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0x80},
                                   {0, 0, 0, 255, 255, 255},
                                   {0x02, 0x02, 0x04, 0x0A, 0x00},
                                   kTrailerByte});
    EXPECT_EQ(Save(image), expected);
}

TEST(GifWriter, PadsATableToTheSizeItsFieldAnnounces) {
    TGIFImage image;
    // Three colours do not fit 1 bit, so the table takes 2 bits and has room for four entries.
    AddFrame(image, 2, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    const Bytes file = Save(image);
    EXPECT_EQ(file[10], 0x11) << "screen: colour resolution and size of a 2-bit table";
    // The descriptor starts after the 13 bytes of signature and screen, and its packed byte is at
    // offset 9. The table therefore begins at 23 and takes 4 x 3 = 12 bytes, the last three being
    // zero padding.
    EXPECT_EQ(file[13 + 9], 0x81) << "descriptor: local table of 4 entries";
    EXPECT_EQ(Bytes(file.begin() + 23, file.begin() + 35),
              (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0}));
}

TEST(GifWriter, VersionFromWhatTheFramesHold) {
    // Without frames there is no version to write, and saving fails instead of producing an empty
    // file.
    TGIFImage empty;
    EXPECT_EQ(ErrorOf([&] { Save(empty); }), "Unsupported GIF version");

    TGIFImage plain;
    AddFrame(plain, 1, kBlackWhite);
    EXPECT_EQ(Signature(plain), "GIF87a");

    TGIFImage withControl;
    TGIFSubImage& frame = AddFrame(withControl, 1, kBlackWhite);
    frame.Extensions().Add(std::make_unique<TGIFGraphicControlExtension>(frame));
    EXPECT_EQ(frame.RequiredVersion(), kVersion89a);
    EXPECT_EQ(Signature(withControl), "GIF89a");

    TGIFImage sorted;
    // The sort flag alone is enough to raise the version, even with no extension present.
    AddFrame(sorted, 1, kBlackWhite).LocalColors().SetSorted(true);
    EXPECT_EQ(Signature(sorted), "GIF89a");
}

TEST(GifWriter, TheLoopingExtensionIsNineteenBytes) {
    TGIFImage image;
    TGIFSubImage& frame = AddFrame(image, 1, kBlackWhite);
    // The extension is never added to the frame's list; writing it alone needs only the object.
    // With BufferSize still 0 the buffer sub-block is left out: 3 + 11 + 5 = 19 bytes.
    TGIFAppExtNSLoop loop(frame);
    EXPECT_EQ(SaveItem(loop), Concat({{0x21, 0xFF, 0x0B}, Text("NETSCAPE2.0"), {3, 1, 0, 0, 0}}));
    // Two different bytes show the order: 0x0102 must come out as 2, 1. The non-zero buffer size
    // then adds a second sub-block of six bytes, count included, before the terminator.
    loop.LoopCount = 0x0102;
    loop.BufferSize = 7;
    EXPECT_EQ(SaveItem(loop),
              Concat({{0x21, 0xFF, 0x0B}, Text("NETSCAPE2.0"), {3, 1, 2, 1, 5, 2, 7, 0, 0, 0, 0}}));
}

TEST(GifWriter, CommentLinesAreCutIntoSubBlocks) {
    TGIFImage image;
    TGIFSubImage& frame = AddFrame(image, 1, kBlackWhite);
    auto comment = std::make_unique<TGIFCommentExtension>(frame);
    // A sub-block holds at most 255 bytes, so 300 characters are cut into 255 and 45. The empty
    // line must be dropped, since a count of 0 would end the extension early.
    comment->Lines() = {std::string(300, 'x'), "", "end"};
    const Bytes bytes = SaveItem(*comment);
    // Introducer and label, then each count with its text (255, 45 and 3), then the terminator:
    // 309 bytes.
    EXPECT_EQ(bytes.size(), 2 + 1 + 255 + 1 + 45 + 1 + 3 + 1u);
    EXPECT_EQ(bytes[2], 255);
    EXPECT_EQ(bytes[2 + 256], 45);

    TMemoryStream stream(bytes);
    TGIFExtensionList read(image);
    read.LoadFromStream(stream, frame);
    const auto& back = dynamic_cast<const TGIFCommentExtension&>(read[0]);
    // Each sub-block is read back as a line, so the cut at 255 is not undone and the empty line is
    // gone.
    EXPECT_EQ(back.Lines(), (TTextLines{std::string(255, 'x'), std::string(45, 'x'), "end"}));
}

TEST(GifWriter, ImagesRoundTripThroughTheReader) {
    TGIFImage image;
    image.Header().GlobalColors().ImportPalette(kBlackWhite);
    TGIFSubImage& first = AddFrame(image, 3, {});
    // The helper made the frame 3 x 1. The second row must exist before the six values are copied.
    first.SetFrameBounds(0, 0, 3, 2);
    first.SetInterlaced(true);
    const Bytes pixels{1, 0, 1, 0, 1, 1};
    // One copy from row 0 fills both rows, which relies on rows lying one after the other without
    // padding.
    std::copy(pixels.begin(), pixels.end(), first.ScanLine(0));
    auto comment = std::make_unique<TGIFCommentExtension>(first);
    comment->Lines() = {"hello"};
    first.Extensions().Add(std::move(comment));
    TGIFSubImage& second = AddFrame(image, 2, {{9, 9, 9}, {8, 8, 8}, {7, 7, 7}});
    *second.PixelAddress(1, 0) = 2;

    const auto loaded = Load(Save(image));
    ASSERT_EQ(loaded->error, "no error");
    const TGIFImage& back = *loaded->image;
    ASSERT_EQ(back.Frames().Count(), 2);
    EXPECT_TRUE(back.Frames()[0].Interlaced()) << "a frame without a table keeps its flag";
    EXPECT_EQ(Bytes(back.Frames()[0].Pixels().begin(), back.Frames()[0].Pixels().end()), pixels);
    EXPECT_EQ(back.Frames()[0].Extensions().Count(), 1);
    EXPECT_EQ(Bytes(back.Frames()[1].Pixels().begin(), back.Frames()[1].Pixels().end()),
              (Bytes{0, 2}));
    // The three colours were padded to four on writing, and the file does not tell padding from
    // real entries.
    EXPECT_EQ(back.Frames()[1].LocalColors().Count(), 4) << "read back padded";
}

// --- object model ------------------------------------------------------------

TEST(GifSubImage, BoundsBeyondTheScreenWidenIt) {
    TGIFImage image;
    WarningLog log;
    log.Attach(image);
    auto frame = std::make_unique<TGIFSubImage>(image);
    // The frame is not in the image's list, yet its bounds already widen the image it was created
    // for: 10 + 100 = 110 and 5 + 50 = 55. A screen that had no size yet grows without a warning.
    frame->SetFrameBounds(10, 5, 100, 50);
    EXPECT_EQ(image.Width(), 110);
    EXPECT_EQ(image.Height(), 55);
    EXPECT_TRUE(log.messages.empty());
    EXPECT_EQ(frame->Pixels().size(), 5000u);

    TGIFImage small;
    log.Attach(small);
    small.SetWidth(60);
    small.SetHeight(60);
    TGIFSubImage other(small);
    // Here the screen was set to 60 x 60. The right edge at 110 forces the width up and warns,
    // while the bottom edge at 55 fits and leaves the height alone.
    other.SetFrameBounds(10, 5, 100, 50);
    EXPECT_EQ(small.Width(), 110);
    EXPECT_EQ(small.Height(), 60);
    EXPECT_EQ(log.messages, (std::vector<std::string>{"Image width too small for contained frames",
                                                      "Image exceeds Logical Screen size"}));
}

TEST(GifSubImage, PixelAccessOutsideTheFrame) {
    TGIFImage image;
    TGIFSubImage frame(image);
    frame.SetFrameBounds(0, 0, 3, 2);
    // Valid coordinates run from 0 to size minus 1, so x = 3 and row 2 are the first ones outside
    // a 3 x 2 frame.
    EXPECT_EQ(ErrorOf([&] { frame.PixelAddress(3, 0); }), "Invalid pixel coordinates");
    EXPECT_EQ(ErrorOf([&] { frame.ScanLine(2); }), "Invalid pixel coordinates");
    // With height 0, row 0 is already outside and gives the coordinate error. With width 0 and
    // height 1 the row exists but has no pixels, hence the other message.
    frame.SetFrameBounds(0, 0, 3, 0);
    EXPECT_EQ(ErrorOf([&] { frame.ScanLine(0); }), "Invalid pixel coordinates");
    frame.SetFrameBounds(0, 0, 0, 1);
    EXPECT_EQ(ErrorOf([&] { frame.ScanLine(0); }), "Image is empty");
}

TEST(GifSubImage, TransparentIndexBeyondTheTableWarnsAndStoresZero) {
    TGIFImage image;
    WarningLog log;
    log.Attach(image);
    // Sixteen entries allow the indices 0 to 15. The control is checked against the table of the
    // frame it was built for, though it is not in that frame's list.
    TGIFSubImage& frame = AddFrame(image, 1, std::vector<TRGB>(16));
    TGIFGraphicControlExtension control(frame);
    control.SetTransparentColorIndex(20);
    EXPECT_EQ(control.TransparentColorIndex(), 0);
    EXPECT_EQ(log.messages, std::vector<std::string>{"Invalid color index"});
}

TEST(GifSubImage, CopiesMakeTheirOwnExtensions) {
    TGIFImage image;
    TGIFSubImage& commentOnly = AddFrame(image, 0, {});
    commentOnly.Extensions().Add(std::make_unique<TGIFCommentExtension>(commentOnly));
    TGIFSubImage copy(image);
    // Copying a frame without pixels does not take its extensions along, so the comment is not in
    // the copy.
    copy.CopyFrom(commentOnly);
    EXPECT_TRUE(copy.Empty());
    EXPECT_EQ(copy.Extensions().Count(), 0);

    TGIFSubImage& source = AddFrame(image, 2, kBlackWhite);
    auto control = std::make_unique<TGIFGraphicControlExtension>(source);
    control->SetTransparent(true);
    // Index 1 is kept because the frame already has two colours; set before the table was filled,
    // it could be out of range and stored as 0.
    control->SetTransparentColorIndex(1);
    source.Extensions().Add(std::move(control));
    // The same target is used again, so this also covers copying over an earlier copy.
    copy.CopyFrom(source);
    ASSERT_EQ(copy.Extensions().Count(), 1);
    ASSERT_NE(copy.ControlExtension(), nullptr);
    // The copy must own a separate extension object, since deleting it below would otherwise reach
    // into the source frame.
    EXPECT_NE(copy.ControlExtension(), source.ControlExtension());
    EXPECT_EQ(copy.ControlExtension()->TransparentColorIndex(), 1);
    EXPECT_TRUE(copy.IsTransparent());
    EXPECT_EQ(copy.LocalColors().Count(), 2);
    // Freeing the extension undoes the frame's transparency and its link.
    copy.Extensions().Delete(0);
    EXPECT_FALSE(copy.IsTransparent());
    EXPECT_EQ(copy.ControlExtension(), nullptr);
}

} // namespace
