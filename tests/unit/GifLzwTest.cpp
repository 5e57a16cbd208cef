// LZW coding of GIF pixel data on raw streams, apart from the file around it:
// worked examples, damaged data, sub-block cutting and round trips.
#include "GifTestSupport.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>

using namespace vantile;
using namespace vantile::GIFImage;
using namespace vantile::test;

namespace {

struct Decoded {
    Bytes pixels;
    std::vector<std::string> warnings;
    int64_t position = 0; // where the stream was left
};

Decoded Decode(const Bytes& data, int width, int height, bool interlaced = false,
               uint8_t fill = 0) {
    TMemoryStream stream(data);
    Decoded out;
    out.pixels.assign(static_cast<size_t>(width) * height, fill);
    DecodeLzw(stream, out.pixels, width, height, interlaced,
              [&](const char* message) { out.warnings.emplace_back(message); });
    out.position = stream.Position();
    return out;
}

Bytes Encode(const Bytes& pixels, int bits, int width, int height, bool interlaced = false,
             int colorLimit = 256) {
    TMemoryStream stream;
    TLZWEncoder encoder;
    encoder.EncodePixels(stream, bits, colorLimit, pixels.empty() ? nullptr : pixels.data(),
                         interlaced, height, width);
    return stream.Data();
}

Bytes RandomPixels(size_t count, int colors, unsigned seed) {
    std::mt19937 random(seed);
    Bytes pixels(count);
    for (uint8_t& p : pixels)
        p = static_cast<uint8_t>(random() % static_cast<unsigned>(colors));
    return pixels;
}

// --- decoder -----------------------------------------------------------------

TEST(GifLzwDecoder, DecodesTheSmallestImageAndStopsAfterTheTerminator) {
    // Clear 4, pixel 0, end 5 at 3 bits; a trailer byte follows the data.
    const Decoded d = Decode({0x02, 0x02, 0x44, 0x01, 0x00, 0x3B}, 1, 1, false, 7);
    EXPECT_EQ(d.pixels, Bytes{0});
    EXPECT_EQ(d.position, 5);
    EXPECT_TRUE(d.warnings.empty());
}

TEST(GifLzwDecoder, CodeStreamsThatDecodeAlike) {
    // Each stream holds the pixels 1 1 1 2 at code size 2 (clear 4, end 5).
    // Code 6 is the entry being defined by its own step: 1 followed by its
    // own first value.
    const struct {
        const char* what;
        std::vector<int> codes;
    } cases[] = {
        {"with a leading clear", {4, 1, 6, 2, 5}},
        {"without a leading clear", {1, 6, 2, 5}},
        {"after several clears", {4, 4, 4, 1, 6, 2, 5}},
        {"with a clear in the middle", {4, 1, 1, 4, 1, 2, 5}},
    };
    for (const auto& c : cases) {
        const Decoded d = Decode(ImageData(2, PackCodes(2, c.codes)), 4, 1);
        EXPECT_EQ(d.pixels, (Bytes{1, 1, 1, 2})) << c.what;
    }
}

TEST(GifLzwDecoder, InterlacedRowsArriveInPassOrder) {
    const struct {
        int height;
        Bytes rowsInFileOrder;
        Bytes expected; // value of rows 0, 1, 2, ...
    } cases[] = {
        {1, {1}, {1}},
        {3, {1, 2, 3}, {1, 3, 2}},             // rows 0, 2, 1
        {5, {1, 2, 3, 0, 2}, {1, 0, 3, 2, 2}}, // rows 0, 4, 2, 1, 3
    };
    for (const auto& c : cases) {
        const Bytes data = Encode(c.rowsInFileOrder, 2, 1, c.height);
        EXPECT_EQ(Decode(data, 1, c.height, true).pixels, c.expected) << c.height;
    }
}

TEST(GifLzwDecoder, DataThatEndsEarlyLeavesTheFillValue) {
    // Three pixels in exactly two bytes, then the zero sub-block and no end code.
    const Bytes data = ImageData(3, PackCodes(3, {8, 1, 2, 3}));
    const Decoded d = Decode(data, 6, 1, false, 9);
    EXPECT_EQ(d.pixels, (Bytes{1, 2, 3, 9, 9, 9}));
    EXPECT_EQ(d.position, static_cast<int64_t>(data.size()));
    // Interlaced, the values go to rows 0, 4 and 2.
    EXPECT_EQ(Decode(data, 1, 6, true, 9).pixels, (Bytes{1, 9, 3, 9, 2, 9}));
}

TEST(GifLzwDecoder, ExtraValuesLeaveTheStreamInsideTheData) {
    // One pixel, but the data holds three values and no end code: one more
    // value is taken and the terminator stays unread.
    const Bytes data = ImageData(2, PackCodes(2, {4, 1, 6}));
    const Decoded d = Decode(data, 1, 1);
    EXPECT_EQ(d.pixels, Bytes{1});
    EXPECT_EQ(d.position, static_cast<int64_t>(data.size()) - 1);
}

TEST(GifLzwDecoder, ASubBlockLongerThanTheFileUsesWhatRemains) {
    // 40 literals at code size 6 (clear 64, end 65) in a sub-block that
    // announces 200 bytes where the file holds fewer.
    std::vector<int> codes{64};
    for (int v = 0; v < 40; ++v)
        codes.push_back(v);
    codes.push_back(65);
    const Bytes packed = PackCodes(6, codes);
    ASSERT_LT(packed.size(), 200u);
    Bytes data{6, 200};
    data.insert(data.end(), packed.begin(), packed.end());
    const Decoded d = Decode(data, 40, 1);
    Bytes expected(40);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(d.pixels, expected);
    ASSERT_FALSE(d.warnings.empty());
    EXPECT_EQ(d.warnings.front(), "Premature end of data");
}

TEST(GifLzwDecoder, SubBlocksOfOneByteDecodeLikeLongOnes) {
    const Bytes pixels = RandomPixels(3000, 256, 1);
    Bytes encoded = Encode(pixels, 8, 3000, 1);
    // Re-cut the same code bytes into sub-blocks of one byte each.
    Bytes codeBytes;
    for (size_t at = 1; encoded[at] != 0; at += encoded[at] + 1u)
        codeBytes.insert(codeBytes.end(), encoded.begin() + static_cast<long>(at) + 1,
                         encoded.begin() + static_cast<long>(at + encoded[at]) + 1);
    const Decoded d = Decode(ImageData(8, codeBytes, 1), 3000, 1);
    EXPECT_EQ(d.pixels, pixels);
    EXPECT_TRUE(d.warnings.empty());
}

TEST(GifLzwDecoder, CircularTableEntriesFail) {
    // Code 7 is used before it exists; the step that then defines 7 gives it
    // the prefix 7 itself.
    EXPECT_EQ(ErrorOf([] {
                  Decode(ImageData(2, PackCodes(2, {4, 0, 7, 7, 7})), 8, 1);
              }),
              "Circular decoder table entry");
    // Entries 11 and 12 refer to each other.
    EXPECT_EQ(ErrorOf([] {
                  Decode(ImageData(3, PackCodes(3, {8, 0, 12, 11, 1, 11})), 16, 1);
              }),
              "Circular decoder table entry");
}

TEST(GifLzwDecoder, MinimumCodeSizeOfTwelveAtMost) {
    // At 12 the table is full from the start: 13-bit codes, no entries
    // defined, codes beyond the table read as empty entries.
    const Decoded d = Decode(ImageData(12, PackCodes(12, {4096, 5000, 5000, 4097})), 4, 1);
    EXPECT_EQ(d.pixels, (Bytes{136, 0, 0, 136}));
    EXPECT_EQ(ErrorOf([] {
                  Decode({13, 1, 0, 0}, 1, 1);
              }),
              "Invalid LZW minimum code size 13: at most 12 bits are supported");
}

TEST(GifLzwDecoder, AStreamEndingAtTheCodeSizeDecodesNothing) {
    const Decoded d = Decode({}, 2, 1, false, 3);
    EXPECT_EQ(d.pixels, (Bytes{3, 3}));
    EXPECT_EQ(d.position, 0);
}

// --- encoder -----------------------------------------------------------------

TEST(GifLzwEncoder, WritesTheTwoPixelFrameExactly) {
    // Clear 4, 0, 0, end 5 at 3 bits.
    EXPECT_EQ(Encode({0, 0}, 1, 2, 1, false, 2), (Bytes{0x02, 0x02, 0x04, 0x0A, 0x00}));
    // Without pixels: the code size, the end code alone and the terminator.
    EXPECT_EQ(Encode({}, 2, 0, 0), (Bytes{0x02, 0x01, 0x05, 0x00}));
}

TEST(GifLzwEncoder, RefusesValuesOutsideTheTable) {
    // A one-entry table codes with 2 bits but admits value 0 only.
    EXPECT_EQ(ErrorOf([] { Encode({0, 1}, 1, 2, 1, false, 1); }), "Color not in color table");
    EXPECT_EQ(Encode({0}, 1, 1, 1, false, 1)[0], 2);
}

TEST(GifLzwEncoder, InterlacedFramesAreCodedInPassOrder) {
    const struct {
        int height;
        Bytes expected; // rows in the order they are coded
    } cases[] = {{1, {0}}, {3, {0, 2, 1}}, {5, {0, 4, 2, 1, 3}}, {9, {0, 8, 4, 2, 6, 1, 3, 5, 7}}};
    for (const auto& c : cases) {
        Bytes rows(static_cast<size_t>(c.height));
        std::iota(rows.begin(), rows.end(), 0);
        const Bytes data = Encode(rows, 4, 1, c.height, true);
        EXPECT_EQ(Decode(data, 1, c.height).pixels, c.expected) << c.height;
    }
}

// Reads back the codes of a stream with a decoder's widths, noting for each
// clear code how many entries the decoder had defined.
struct CodeTrace {
    std::vector<int> clearsAtNext; // the decoder's next entry when each clear came
    int widest = 0;
    std::vector<int> widthAfterClear;
};

CodeTrace TraceCodes(const Bytes& encoded) {
    const int minCodeSize = encoded[0];
    Bytes data;
    for (size_t at = 1; encoded[at] != 0; at += encoded[at] + 1u)
        data.insert(data.end(), encoded.begin() + static_cast<long>(at) + 1,
                    encoded.begin() + static_cast<long>(at + encoded[at]) + 1);
    const int clear = 1 << minCodeSize;
    int width = minCodeSize + 1, next = clear + 2;
    bool first = true, afterClear = false;
    CodeTrace trace;
    for (size_t bit = 0; bit + static_cast<size_t>(width) <= data.size() * 8;) {
        int code = 0;
        for (int i = 0; i < width; ++i, ++bit)
            code |= ((data[bit / 8] >> (bit % 8)) & 1) << i;
        trace.widest = std::max(trace.widest, width);
        if (afterClear)
            trace.widthAfterClear.push_back(width);
        afterClear = false;
        if (code == clear + 1)
            break;
        if (code == clear) {
            trace.clearsAtNext.push_back(next);
            width = minCodeSize + 1;
            next = clear + 2;
            first = afterClear = true;
        } else if (first) {
            first = false;
        } else if (next <= 4095 && ++next >= (1 << width) && width < 12) {
            ++width;
        }
    }
    return trace;
}

TEST(GifLzwEncoder, WidensToTwelveBitsAndClearsOnceCode4094IsDefined) {
    const Bytes pixels = RandomPixels(40000, 256, 2);
    const Bytes encoded = Encode(pixels, 8, 200, 200);
    const CodeTrace trace = TraceCodes(encoded);
    ASSERT_GE(trace.clearsAtNext.size(), 3u);
    EXPECT_EQ(trace.clearsAtNext[0], 258) << "every stream starts with a clear";
    for (size_t i = 1; i < trace.clearsAtNext.size(); ++i)
        EXPECT_EQ(trace.clearsAtNext[i], 4095) << "clear " << i;
    EXPECT_EQ(trace.widest, 12);
    for (int width : trace.widthAfterClear)
        EXPECT_EQ(width, 9);
    EXPECT_EQ(Decode(encoded, 200, 200).pixels, pixels);
}

TEST(GifLzwEncoder, RoundTripsThroughTheDecoder) {
    const struct {
        int width, height, bits;
        bool interlaced;
    } cases[] = {{1, 1, 1, false},    {3, 5, 2, false},  {113, 157, 8, false},
                 {113, 157, 3, true}, {64, 17, 5, true}, {1000, 1, 8, false}};
    unsigned seed = 10;
    for (const auto& c : cases) {
        const Bytes pixels =
            RandomPixels(static_cast<size_t>(c.width) * c.height, 1 << c.bits, seed++);
        // A run of equal values too, so that long strings form.
        Bytes mixed = pixels;
        std::fill(mixed.begin(), mixed.begin() + static_cast<long>(mixed.size() / 3), 1);
        for (const Bytes& source : {pixels, mixed}) {
            const Bytes encoded = Encode(source, c.bits, c.width, c.height, c.interlaced);
            EXPECT_EQ(Decode(encoded, c.width, c.height, c.interlaced).pixels, source)
                << c.width << " x " << c.height << " bits " << c.bits;
        }
    }
}

// --- sub-block packer --------------------------------------------------------

TEST(GifWriter, CutsDataIntoFullSubBlocksAndOneLastPartialOne) {
    const struct {
        size_t bytes;
        std::vector<size_t> blocks;
    } cases[] = {{1, {1}}, {255, {255}}, {256, {255, 1}}, {510, {255, 255}}, {600, {255, 255, 90}}};
    for (const auto& c : cases) {
        TMemoryStream target;
        {
            TGIFWriter writer(target);
            for (size_t i = 0; i < c.bytes; ++i)
                writer.WriteByte(static_cast<uint8_t>(i));
            writer.Close();
        }
        std::vector<size_t> blocks;
        size_t at = 0, value = 0;
        const Bytes& out = target.Data();
        while (at < out.size()) {
            blocks.push_back(out[at]);
            for (size_t i = 1; i <= out[at]; ++i)
                EXPECT_EQ(out[at + i], static_cast<uint8_t>(value++));
            at += out[at] + 1u;
        }
        EXPECT_EQ(blocks, c.blocks) << c.bytes;
    }
    // Encoded data of exactly 255 bytes: one full sub-block, then the terminator.
    for (int n = 1; n < 400; ++n) {
        const Bytes pixels = RandomPixels(static_cast<size_t>(n), 256, 7);
        const Bytes encoded = Encode(pixels, 8, n, 1);
        if (encoded.size() == 1 + 1 + 255 + 1) {
            EXPECT_EQ(encoded[1], 255);
            EXPECT_EQ(encoded.back(), 0);
            return;
        }
    }
    ADD_FAILURE() << "no frame coded to exactly 255 bytes";
}

TEST(GifWriter, RefusesReadingAndSeeking) {
    TMemoryStream target;
    TGIFWriter writer(target);
    uint8_t byte = 0;
    try {
        writer.Read(&byte, 1);
        ADD_FAILURE() << "read allowed";
    } catch (const GIFException&) {
        ADD_FAILURE() << "a plain error is expected, not the codec's own";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Invalid stream operation");
    }
    EXPECT_EQ(ErrorOf([&] { writer.Seek(0, SeekOrigin::Begin); }), "Invalid stream operation");
}

} // namespace
