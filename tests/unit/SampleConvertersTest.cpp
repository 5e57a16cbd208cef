#include "colour/SampleConverters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantile::GraphicReaders {
namespace {

using Bytes = std::vector<uint8_t>;

// Little-endian 16-bit samples.
Bytes Words(std::initializer_list<uint16_t> words) {
    Bytes out;
    for (uint16_t w : words) {
        out.push_back(static_cast<uint8_t>(w));
        out.push_back(static_cast<uint8_t>(w >> 8));
    }
    return out;
}

using Converter = void (*)(std::span<const uint8_t>, std::span<uint8_t>, int, int);

Bytes Convert(Converter convert, const Bytes& source, int bits, int samples, size_t outBytes) {
    Bytes out(outBytes, 0xEE);
    convert(source, out, bits, samples);
    return out;
}

struct ConverterCase {
    const char* name;
    Converter convert;
    Bytes source;
    int bits;
    int samples;
    Bytes expected; // the destination afterwards, 0xEE where untouched
};

class Converters : public testing::TestWithParam<ConverterCase> {};

TEST_P(Converters, ConvertOneRow) {
    const ConverterCase& c = GetParam();
    EXPECT_EQ(Convert(c.convert, c.source, c.bits, c.samples, c.expected.size()), c.expected);
}

const ConverterCase kConverterCases[] = {
    // Reordering; a seventh sample is not a pixel.
    {"RgbToBgr8", RgbToBgr, {1, 2, 3, 4, 5, 6, 7}, 8, 7, {3, 2, 1, 6, 5, 4, 0xEE}},
    {"RgbToBgr16KeepsHighBytes",
     RgbToBgr,
     Words({0x1122, 0x3344, 0x5566}),
     16,
     3,
     {0x55, 0x33, 0x11}},
    {"RgbaToBgra8", RgbaToBgra, {1, 2, 3, 4}, 8, 4, {3, 2, 1, 4}},
    {"RgbaToBgra16",
     RgbaToBgra,
     Words({0x1100, 0x2200, 0x3300, 0x4400}),
     16,
     4,
     {0x33, 0x22, 0x11, 0x44}},
    {"GreyWords", GreyWordsToBytes, Words({0x1234, 0xABCD}), 16, 2, {0x12, 0xAB}},
    // CMYK, 8-bit: white, black whatever the inks, pure cyan, and rounding
    // (50 x 100 / 255 = 19.6 counts as 20).
    {"CmykWhite", CmykToBgr, {0, 0, 0, 0}, 8, 4, {255, 255, 255}},
    {"CmykBlack", CmykToBgr, {10, 200, 30, 255}, 8, 4, {0, 0, 0}},
    {"CmykCyan", CmykToBgr, {255, 0, 0, 0}, 8, 4, {255, 255, 0}},
    {"CmykRounds", CmykToBgr, {100, 50, 0, 100}, 8, 4, {155, 125, 94}},
    {"Cmyk16Cyan", CmykToBgr, Words({65535, 0, 0, 0}), 16, 4, {255, 255, 0}},
    {"Cmyk16HalfBlack", CmykToBgr, Words({0, 0, 0, 32768}), 16, 4, {127, 127, 127}},
    // Other sample sizes write nothing.
    {"RgbToBgr12", RgbToBgr, {1, 2, 3, 4, 5, 6}, 12, 3, {0xEE, 0xEE, 0xEE}},
    {"RgbaToBgra12", RgbaToBgra, {1, 2, 3, 4, 5, 6, 7, 8}, 12, 4, {0xEE, 0xEE, 0xEE, 0xEE}},
    {"CmykToBgr12", CmykToBgr, {1, 2, 3, 4, 5, 6, 7, 8}, 12, 4, {0xEE, 0xEE, 0xEE}},
    // Sample counts beyond the row: only whole pixels inside both buffers.
    {"RgbSourceShort", RgbToBgr, {1, 2, 3, 4}, 8, 300, {3, 2, 1, 0xEE, 0xEE, 0xEE}},
    {"CmykDestinationShort", CmykToBgr, Bytes(16, 0), 8, 16, {255, 255, 255, 0xEE, 0xEE}},
};

INSTANTIATE_TEST_SUITE_P(SampleConverters, Converters, testing::ValuesIn(kConverterCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PlanarConverters, MatchTheInterleavedForms) {
    Bytes out(6, 0xEE);
    RgbPlanesToBgr(Bytes{1, 4}, Bytes{2, 5}, Bytes{3, 6}, 6, 8, out);
    EXPECT_EQ(out, (Bytes{3, 2, 1, 6, 5, 4}));
    RgbPlanesToBgr(Words({0x1100}), Words({0x2200}), Words({0x3300}), 3, 16, out);
    EXPECT_EQ(out, (Bytes{0x33, 0x22, 0x11, 6, 5, 4}));

    Bytes planar(3, 0xEE), interleaved(3, 0xEE);
    CmykPlanesToBgr(Bytes{100}, Bytes{50}, Bytes{0}, 4, 8, planar, Bytes{100});
    CmykToBgr(Bytes{100, 50, 0, 100}, interleaved, 8, 4);
    EXPECT_EQ(planar, interleaved);
    CmykPlanesToBgr(Words({65535}), Words({0}), Words({0}), 4, 16, planar, Words({0}));
    EXPECT_EQ(planar, (Bytes{255, 255, 0}));

    LabPlanesToBgr(Bytes{138}, Bytes{81}, Bytes{70}, 3, 8, planar);
    LabToBgr(Bytes{138, 81, 70}, interleaved, 8, 3);
    EXPECT_EQ(planar, interleaved);

    // A short plane limits the pixels.
    Bytes two(6, 0xEE);
    RgbPlanesToBgr(Bytes{1, 4}, Bytes{2}, Bytes{3, 6}, 6, 8, two);
    EXPECT_EQ(two, (Bytes{3, 2, 1, 0xEE, 0xEE, 0xEE}));
}

// L*a*b* samples: L* 0..255 for 0..100, a* and b* signed. Neutral values
// give the sRGB greys of known L* (white, black, L* 50 is 119), within the 1
// of LittleCMS's 8-bit tables; the signs of
// a* (red or green) and b* (yellow or blue) decide the hue; a 16-bit sample
// counts by its high byte.
TEST(LabConverters, ReadLightnessAndSignedAxes) {
    const auto bgr = [](Bytes samples, int bits = 8) {
        Bytes out(3, 0xEE);
        LabToBgr(samples, out, bits, 3);
        return out;
    };
    for (const auto& [lightness, grey] : {std::pair{255, 255}, {0, 0}, {128, 119}})
        for (uint8_t channel : bgr({static_cast<uint8_t>(lightness), 0, 0}))
            EXPECT_NEAR(channel, grey, 1) << lightness;
    const Bytes red = bgr({128, 60, 0}), green = bgr({128, static_cast<uint8_t>(-60), 0});
    EXPECT_GT(red[2], red[1] + 60);
    EXPECT_GT(green[1], green[2] + 60);
    const Bytes yellow = bgr({128, 0, 60}), blue = bgr({128, 0, static_cast<uint8_t>(-60)});
    EXPECT_GT(yellow[1], yellow[0] + 60);
    EXPECT_GT(blue[0], blue[1] + 60);
    EXPECT_EQ(bgr(Words({0x80FF, 0x3C00, 0xC412}), 16), bgr({128, 60, 0xC4}));
}

TEST(ByteOrder, SwapsInPlace) {
    Bytes words{1, 2, 3, 4, 5};
    SwapWords(words, 10); // the count is cut to the buffer
    EXPECT_EQ(words, (Bytes{2, 1, 4, 3, 5}));
    Bytes longs{1, 2, 3, 4, 5, 6, 7};
    SwapLongs(longs, 2);
    EXPECT_EQ(longs, (Bytes{4, 3, 2, 1, 5, 6, 7}));
    EXPECT_EQ(SwapLong(0x11223344u), 0x44332211u);
}

TEST(UndoDifferencing, AddsTheBytesOneStrideBefore) {
    Bytes rgb{10, 20, 30, 1, 1, 1};
    UndoDifferencing(rgb, 3, 1);
    EXPECT_EQ(rgb, (Bytes{10, 20, 30, 11, 21, 31}));

    Bytes grey{250, 10, 10};
    UndoDifferencing(grey, 1, 2);
    EXPECT_EQ(grey, (Bytes{250, 4, 14})); // modulo 256

    Bytes one{7, 8, 9, 10};
    UndoDifferencing(one, 4, 0);
    EXPECT_EQ(one, (Bytes{7, 8, 9, 10}));

    // A pixel count beyond the row stops at the row's end.
    Bytes shortRow{1, 1, 1, 1, 1};
    UndoDifferencing(shortRow, 4, 1000);
    EXPECT_EQ(shortRow, (Bytes{1, 1, 1, 1, 2}));
}

} // namespace
} // namespace vantile::GraphicReaders
