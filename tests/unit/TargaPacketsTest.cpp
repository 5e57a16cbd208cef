// The Targa run-length packets as a codec on their own: golden bytes both ways,
// damaged packets that must stay inside their buffers, and random round trips.
#include "formats/targa/TargaPackets.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace vantile::GraphicCompression {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Repeat(const Bytes& pixel, size_t times) {
    Bytes out;
    for (size_t i = 0; i < times; ++i)
        out.insert(out.end(), pixel.begin(), pixel.end());
    return out;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes Counting(size_t count) {
    Bytes out(count);
    for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<uint8_t>(i);
    return out;
}

struct EncodeCase {
    std::string name;
    int bytesPerPixel;
    Bytes pixels;
    Bytes packets;
};

// The output starts at twice the pixel bytes, the size the round-trip test below takes as the
// upper bound, and is then cut to the length the encoder returns. The worst case is a lone
// one-byte pixel, which becomes a header and a value, so two bytes.
Bytes Encode(const Bytes& pixels, int bytesPerPixel) {
    Bytes out(2 * pixels.size());
    const int count = static_cast<int>(pixels.size()) / bytesPerPixel;
    out.resize(EncodeTargaPackets(pixels, out, count, bytesPerPixel));
    return out;
}

TEST(TargaPackets, EncodesGoldenRows) {
    const Bytes p24 = {1, 2, 3};
    // The top bit of a packet's first byte marks a run and the low seven bits hold the pixel count
    // less one. So 0x82 is a run of three and 0x01 announces two raw pixels. 300 equal pixels
    // split into 128 + 128 + 44, which gives 0xFF, 0xFF and 0x80 + 43 = 0xAB.
    const std::vector<EncodeCase> cases = {
        {"raw, run, raw",
         1,
         {'A', 'B', 'C', 'C', 'C', 'D'},
         {0x01, 'A', 'B', 0x82, 'C', 0x00, 'D'}},
        {"300 equal 24-bit pixels cut at 128", 3, Repeat(p24, 300),
         Concat({{0xFF}, p24, {0xFF}, p24, {0xAB}, p24})},
        {"one pixel", 2, {9, 8}, {0x00, 9, 8}},
        {"two equal pixels", 1, {5, 5}, {0x81, 5}},
        {"130 different pixels cut at 128", 1, Counting(130),
         Concat({{0x7F}, Counting(128), {0x01, 128, 129}})},
        {"pixels equal but for the fourth byte",
         4,
         {1, 2, 3, 4, 1, 2, 3, 5},
         {0x01, 1, 2, 3, 4, 1, 2, 3, 5}},
        {"run then a lone last pixel", 1, {7, 7, 7, 8}, {0x82, 7, 0x00, 8}},
    };
    for (const EncodeCase& c : cases)
        EXPECT_EQ(Encode(c.pixels, c.bytesPerPixel), c.packets) << c.name;
}

TEST(TargaPackets, DecodesGoldenPackets) {
    // 15- and 16-bit pixels are both two bytes.
    for (int bits : {15, 16}) {
        Bytes out(8, 0xEE);
        // A run of two pixels {1, 2}, then two raw pixels {3, 4} and {5, 6}: eight packed bytes
        // that happen to fill eight output bytes.
        const Bytes packed = {0x81, 1, 2, 0x01, 3, 4, 5, 6};
        EXPECT_EQ(DecodeTargaPackets(packed, out, bits), packed.size());
        EXPECT_EQ(out, (Bytes{1, 2, 1, 2, 3, 4, 5, 6})) << bits;
    }
    // Six pixels are complete after seven packed bytes, so the trailing 0x55 must be neither read
    // as a packet header nor counted as used.
    Bytes out(6);
    EXPECT_EQ(DecodeTargaPackets(Bytes{0x01, 'A', 'B', 0x82, 'C', 0x00, 'D', 0x55}, out, 8), 7u)
        << "stops once the output is full";
    EXPECT_EQ(out, (Bytes{'A', 'B', 'C', 'C', 'C', 'D'}));
}

TEST(TargaPackets, DamagedPacketsStayInsideTheirBuffers) {
    struct Case {
        std::string name;
        int bits;
        Bytes packed;
        size_t outputSize;
        Bytes expected; // the whole output afterwards (filled with 0xEE first)
        // Packed bytes the decoder reports as consumed; a caller that decodes row after row finds
        // its next packet there.
        size_t used;
    };
    // A packet too long for the output still counts in full: 0x05 claims six pixels, three are
    // stored, and all seven bytes are used. A run whose pixel is incomplete counts for nothing,
    // not even its header, so the 32-bit case stops at 5, the length of the first packet.
    const std::vector<Case> cases = {
        {"run past the row end is cut, its bytes count",
         24,
         {0x83, 1, 2, 3, 0x00, 9, 9, 9},
         6,
         {1, 2, 3, 1, 2, 3},
         4},
        {"raw packet past the row end is cut", 8, {0x05, 1, 2, 3, 4, 5, 6}, 3, {1, 2, 3}, 7},
        {"raw packet past the packed bytes stops", 8, {0x05, 1, 2}, 4, {1, 2, 0xEE, 0xEE}, 3},
        {"run pixel cut off by the packed end",
         32,
         {0x00, 1, 2, 3, 4, 0x85, 7, 7},
         12,
         {1, 2, 3, 4, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE},
         5},
        {"no packed bytes", 8, {}, 2, {0xEE, 0xEE}, 0},
        {"unsupported pixel size decodes nothing", 12, {0x81, 1, 2}, 2, {0xEE, 0xEE}, 0},
    };
    for (const Case& c : cases) {
        // The 0xEE filling shows which output bytes the decoder left alone.
        Bytes out(c.outputSize, 0xEE);
        EXPECT_EQ(DecodeTargaPackets(c.packed, out, c.bits), c.used) << c.name;
        EXPECT_EQ(out, c.expected) << c.name;
    }
}

TEST(TargaPackets, RandomRowsRoundTripWithinTwiceTheirSize) {
    // A constant seed repeats the same rows on the next run, so a failure can be reproduced.
    std::mt19937 random(7);
    for (int bytesPerPixel = 1; bytesPerPixel <= 4; ++bytesPerPixel) {
        const int bits = bytesPerPixel == 2 ? 16 : 8 * bytesPerPixel;
        // 127, 128 and 129 lie around the 128-pixel limit of one packet.
        for (int width : {1, 2, 3, 127, 128, 129, 300, 1000}) {
            // Short runs of a few colours give every mix of raw and run packets.
            Bytes pixels;
            std::uniform_int_distribution<int> color(0, 3), runLength(1, 140);
            while (pixels.size() < size_t(width) * bytesPerPixel) {
                const Bytes pixel(bytesPerPixel, static_cast<uint8_t>(color(random)));
                // When the first draw is divisible by three, a second draw sets the length, up to
                // 140 pixels and so beyond one packet. Otherwise a single pixel is added.
                const Bytes run = Repeat(pixel, runLength(random) % 3 == 0 ? runLength(random) : 1);
                pixels.insert(pixels.end(), run.begin(), run.end());
            }
            // The last run may overshoot the row, so the surplus is cut off.
            pixels.resize(size_t(width) * bytesPerPixel);
            const Bytes packed = Encode(pixels, bytesPerPixel);
            EXPECT_LE(packed.size(), 2 * pixels.size());
            Bytes decoded(pixels.size());
            EXPECT_EQ(DecodeTargaPackets(packed, decoded, bits), packed.size());
            EXPECT_EQ(decoded, pixels) << bytesPerPixel << " bytes, width " << width;
        }
    }
}

} // namespace
} // namespace vantile::GraphicCompression
