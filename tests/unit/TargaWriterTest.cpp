// Writing Targa files: the header and colour map bytes, run-length rows, the
// 1- and 4-bit question, failing streams, and the files read back by our
// reader and by an independent decoder.
#include "formats/targa/TargaGraphic.h"

#include "WriterTestSupport.h"
#include "image/PixelRows.h"
#include "platform/Errors.h"
#include "platform/ScriptedPrompts.h"
#include "platform/Stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

namespace vantile::GraphicReaders {
namespace {

using Bytes = std::vector<uint8_t>;
using testing_support::DecodedImage;
using testing_support::TempFile;
using testing_support::TFullStream;

// Rows of short runs and noise, so that both packet kinds appear.
TTargaGraphic MakeImage(TPixelFormat format, int width, int height, uint32_t seed = 1) {
    TTargaGraphic image;
    image.SetPixelFormat(format);
    if (format == TPixelFormat::pf8bit || format == TPixelFormat::pf4bit ||
        format == TPixelFormat::pf1bit) {
        // One entry for each value a pixel can have: 2, 16 or 256. Green is 255 - i, so no two
        // entries are the same colour and a mixed-up index shows in the palette checks.
        std::vector<TRGB> palette(size_t{1} << BitsPerPixelOf(format));
        for (size_t i = 0; i < palette.size(); ++i)
            palette[i] = TRGB{uint8_t(i * 7 + 3), uint8_t(255 - i), uint8_t(i * 31)};
        image.SetPalette(palette);
    }
    image.SetSize(width, height);
    std::mt19937 random(seed);
    auto bits = image.Bits();
    // The loop fills the stored bytes without regard to pixels or rows, so a run may begin in the
    // middle of a pixel and continue into the next row. A run has at least one byte, so the loop
    // always moves on.
    for (size_t i = 0; i < bits.size();) {
        // One draw in four starts a run of 1 to 40 bytes; otherwise a single byte is written.
        const size_t run = random() % 4 == 0 ? 1 + random() % 40 : 1;
        const uint8_t value = static_cast<uint8_t>(random());
        for (size_t k = 0; k < run && i < bits.size(); ++k)
            bits[i++] = value;
    }
    return image;
}

// Also checks that no question was asked, so it does not suit 1- and 4-bit images, which do ask
// when saved.
Bytes Save(const TTargaGraphic& image, bool compressed) {
    TMemoryStream stream;
    ScriptedPrompts prompts;
    image.SaveTarga(stream, compressed, prompts);
    EXPECT_TRUE(prompts.questions.empty());
    return stream.Data();
}

TTargaGraphic Reload(const Bytes& file) {
    TMemoryStream stream(file);
    TTargaGraphic image;
    image.LoadFromStream(stream);
    return image;
}

Bytes Row(const TBitmap& image, int y) {
    const uint8_t* line = image.ScanLine(y);
    // The bits of a row are rounded up to whole bytes: five 24-bit pixels give 15, seven 4-bit
    // pixels give 4. Bytes of the scan line beyond that are not compared.
    return Bytes(line, line + (size_t(image.Width()) * image.BitsPerPixel() + 7) / 8);
}

TEST(TargaWriter, TrueColorHeaderStillNamesA256EntryColorMap) {
    const TTargaGraphic image = MakeImage(TPixelFormat::pf24bit, 5, 3);
    const Bytes raw = Save(image, false);
    // The map type is 0, yet the length field holds 0x00, 0x01, which is 256 entries, of 24 bits
    // each. No map bytes follow: the size checked next is 18 header bytes and 45 pixel bytes.
    EXPECT_EQ(Bytes(raw.begin(), raw.begin() + 18),
              (Bytes{0, 0, 2, 0, 0, 0x00, 0x01, 24, 0, 0, 0, 0, 5, 0, 3, 0, 24, 0x20}));
    EXPECT_EQ(raw.size(), 18u + 5 * 3 * 3);
    // Bytes 18 to 32 are the first 15 pixel bytes, one whole row without padding.
    EXPECT_EQ(Row(image, 0), Bytes(raw.begin() + 18, raw.begin() + 33)) << "top row first";
    EXPECT_EQ(Save(image, true)[2], 10);
}

TEST(TargaWriter, EightBitImagesWriteAll256ColorMapEntries) {
    TTargaGraphic image = MakeImage(TPixelFormat::pf8bit, 2, 1);
    // The two pixels are made to differ so that packing gives one raw packet, 0x01, 1, 2, and a
    // file size that can be stated exactly.
    image.ScanLine(0)[0] = 1;
    image.ScanLine(0)[1] = 2;
    std::vector<TRGB> palette(16, TRGB{1, 2, 3});
    palette[0] = TRGB{10, 20, 30};
    // This replaces the 256 colours from MakeImage with 16, fewer than the 8-bit file has room
    // for, so the writer has to fill up the rest.
    image.SetPalette(palette);
    for (bool compressed : {false, true}) {
        const Bytes file = Save(image, compressed);
        EXPECT_EQ(file[1], 1) << "colour map follows";
        EXPECT_EQ(file[2], compressed ? 9 : 1);
        EXPECT_EQ(file[16], 8);
        // Map entries go out blue first, so red 10, green 20, blue 30 is written as 30, 20, 10.
        EXPECT_EQ(Bytes(file.begin() + 18, file.begin() + 24), (Bytes{30, 20, 10, 3, 2, 1}));
        EXPECT_TRUE(std::all_of(file.begin() + 18 + 16 * 3, file.begin() + 18 + 768, [](uint8_t b) {
            return b == 0;
        })) << "entries 16 to 255 are zero";
        EXPECT_EQ(file.size(), 18u + 768 + (compressed ? 3 : 2))
            << "two differing pixels: one raw packet, or two raw bytes";
    }
}

TEST(TargaWriter, RunLengthRowsUsePacketsOfAtMost128Pixels) {
    TTargaGraphic image(MakeImage(TPixelFormat::pf24bit, 300, 2));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 300; ++x)
            std::copy_n(Bytes{4, 5, 6}.begin(), 3, image.ScanLine(y) + 3 * x);
    const Bytes file = Save(image, true);
    // 300 pixels are 128 + 128 + 44, hence 0xFF twice and then 0x80 + 43 = 0xAB.
    const Bytes row = {0xFF, 4, 5, 6, 0xFF, 4, 5, 6, 0xAB, 4, 5, 6};
    // Packets stop at the row end although both rows have the same colour. Joined together, 600
    // pixels would take five packets instead of the six expected here.
    Bytes expected = row;
    expected.insert(expected.end(), row.begin(), row.end());
    EXPECT_EQ(Bytes(file.begin() + 18, file.end()), expected);
}

TEST(TargaWriter, OneAndFourBitImagesAskBeforeWritingWith256Colors) {
    for (TPixelFormat format : {TPixelFormat::pf1bit, TPixelFormat::pf4bit}) {
        const TTargaGraphic image = MakeImage(format, 7, 3);

        TMemoryStream cancelled;
        // The scripted answer is Cancel. The question has to come before the first write, because
        // the stream must still be empty afterwards.
        ScriptedPrompts no{MsgButton::Cancel};
        image.SaveTarga(cancelled, true, no);
        ASSERT_EQ(no.questions.size(), 1u);
        EXPECT_EQ(no.questions[0].kind, MsgKind::Warning);
        EXPECT_EQ(no.questions[0].text,
                  "Targa image: 1 or 4 bit color depth not allowed. Convert to 256 colors?");
        EXPECT_EQ(no.questions[0].buttons, MsgButton::OK | MsgButton::Cancel);
        EXPECT_EQ(cancelled.Size(), 0);

        TMemoryStream accepted;
        // With OK the same image is written as 8-bit, raw this time, and read back for comparison.
        ScriptedPrompts yes{MsgButton::OK};
        image.SaveTarga(accepted, false, yes);
        const TTargaGraphic back = Reload(accepted.Data());
        EXPECT_EQ(back.PixelFormat(), TPixelFormat::pf8bit);
        // Same indices, same colours: nothing is re-matched to another palette.
        for (size_t i = 0; i < image.Palette().size(); ++i)
            EXPECT_EQ(back.Palette()[i], image.Palette()[i]);
        // ReadRowIndices gives one byte per pixel, so a packed 1- or 4-bit row can be compared
        // directly with the 8-bit row that was read back.
        Bytes indices(7);
        for (int y = 0; y < 3; ++y) {
            ReadRowIndices(image, y, 0, 7, indices.data());
            EXPECT_EQ(Row(back, y), indices);
        }
    }
}

TEST(TargaWriter, EmptyImagesWriteNothing) {
    // An image without size writes not even a header, and Save checks that it asks nothing.
    EXPECT_TRUE(Save(TTargaGraphic(), true).empty());
}

TEST(TargaWriter, AShortWriteOfARowFails) {
    const TTargaGraphic image = MakeImage(TPixelFormat::pf24bit, 5, 2);
    for (bool compressed : {false, true}) {
        // Room for the header and four more bytes. A 24-bit file has no colour map, so the write
        // fails inside the first row's data and not earlier.
        TFullStream stream(18 + 4);
        ScriptedPrompts prompts;
        try {
            image.SaveTarga(stream, compressed, prompts);
            // Reached only if SaveTarga returns normally; without it a writer that ignored the
            // short write would get past the message check.
            ADD_FAILURE() << "wrote into a full stream";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Targa : Impossible d'écrire les données de l'image");
        }
        EXPECT_EQ(stream.Size(), 18 + 4) << "what was written stays";
    }
}

TEST(TargaWriter, RefusesSidesItsHeaderCannotHold) {
    // One more than a two-byte field can hold: 65536 would be stored as width 0. The empty stream
    // shows that the sides are checked before the header is written.
    const TTargaGraphic image(MakeImage(TPixelFormat::pf8bit, 65536, 1));
    TMemoryStream stream;
    ScriptedPrompts prompts;
    EXPECT_THROW(image.SaveTarga(stream, true, prompts), EInvalidGraphic);
    EXPECT_EQ(stream.Size(), 0);
}

TEST(TargaWriter, RoundTripsThroughTheReader) {
    struct Size {
        int width, height;
    };
    for (TPixelFormat format :
         {TPixelFormat::pf8bit, TPixelFormat::pf15bit, TPixelFormat::pf16bit, TPixelFormat::pf24bit,
          TPixelFormat::pf32bit, TPixelFormat::pfDevice})
        for (Size size : {Size{1, 1}, Size{3, 5}, Size{113, 157}})
            for (bool compressed : {false, true}) {
                TTargaGraphic image = MakeImage(format, size.width, size.height);
                image.SetImageId({'i', 'd'});
                const TTargaGraphic back = Reload(Save(image, compressed));
                SCOPED_TRACE(testing::Message()
                             << BitsPerPixelOf(format) << " bits, " << size.width << " x "
                             << size.height << (compressed ? ", packed" : ", raw"));
                ASSERT_EQ(back.Width(), size.width);
                ASSERT_EQ(back.Height(), size.height);
                EXPECT_EQ(back.ImageId(), (Bytes{'i', 'd'}));
                // 16-bit pixels go out unchanged and come back as x-R5-G5-B5 words.
                EXPECT_EQ(back.BitsPerPixel(), image.BitsPerPixel());
                for (int y = 0; y < size.height; ++y)
                    ASSERT_EQ(Row(back, y), Row(image, y)) << "row " << y;
                // Only for 8-bit images are the pixels indices, so only there does the palette
                // decide the colours.
                if (format == TPixelFormat::pf8bit) {
                    EXPECT_EQ(back.Palette(), image.Palette());
                }
            }
}

// The colour a decoder should show for pixel x of row y.
std::array<uint8_t, 4> ExpectedRgba(const TBitmap& image, int x, int y) {
    // Rows store blue first while the result is in red, green, blue, alpha order, so the byte
    // offsets below run backwards. Formats without alpha of their own count as opaque, 255.
    const uint8_t* p = image.ScanLine(y);
    switch (image.PixelFormat()) {
    case TPixelFormat::pf8bit: {
        const TRGB c = image.Palette()[p[x]];
        return {c.r, c.g, c.b, 255};
    }
    case TPixelFormat::pf15bit:
    case TPixelFormat::pf16bit: {
        // Any 16-bit pixel is read as x-R5-G5-B5; compared on its five bits.
        const uint16_t w = static_cast<uint16_t>(p[2 * x] | (p[2 * x + 1] << 8));
        return {uint8_t((w >> 10) & 31), uint8_t((w >> 5) & 31), uint8_t(w & 31), 255};
    }
    case TPixelFormat::pf32bit:
        return {p[4 * x + 2], p[4 * x + 1], p[4 * x], p[4 * x + 3]};
    default:
        return {p[3 * x + 2], p[3 * x + 1], p[3 * x], 255};
    }
}

TEST(TargaWriter, FilesOpenInAnIndependentDecoder) {
    // The test is skipped, not failed, on a machine without the decoder.
    if (!testing_support::PillowAvailable())
        GTEST_SKIP() << "Pillow for /usr/bin/python3 (python3-pil) is not installed";
    for (TPixelFormat format : {TPixelFormat::pf8bit, TPixelFormat::pf15bit, TPixelFormat::pf16bit,
                                TPixelFormat::pf24bit, TPixelFormat::pf32bit})
        for (bool compressed : {false, true}) {
            const TTargaGraphic image = MakeImage(format, 37, 11, 5);
            TempFile file("writer.tga");
            TMemoryStream(Save(image, compressed)).SaveToFile(file.Path());
            const DecodedImage decoded = testing_support::DecodeWithPillow(file.Path());
            SCOPED_TRACE(testing::Message() << BitsPerPixelOf(format) << " bits"
                                            << (compressed ? ", packed" : ", raw"));
            ASSERT_TRUE(decoded.error.empty()) << decoded.error;
            ASSERT_EQ(decoded.width, 37);
            ASSERT_EQ(decoded.height, 11);
            // The decoder returns eight bits per colour where the file held five. Shifting right
            // by three brings both sides to the same scale: a full 31 gives 31 again whether it
            // was widened to 248 or to 255. Alpha is left as it is.
            const bool fiveBits = BitsPerPixelOf(format) == 16;
            // Mismatches are counted and checked once, so a badly decoded file reports one number
            // instead of up to 37 x 11 = 407 failures.
            int differing = 0;
            for (int y = 0; y < 11; ++y)
                for (int x = 0; x < 37; ++x) {
                    std::array<uint8_t, 4> got;
                    std::copy_n(decoded.At(x, y), 4, got.begin());
                    if (fiveBits)
                        for (int c = 0; c < 3; ++c)
                            got[c] = got[c] >> 3;
                    differing += got != ExpectedRgba(image, x, y);
                }
            EXPECT_EQ(differing, 0);
        }
}

} // namespace
} // namespace vantile::GraphicReaders
