#include "formats/shared/GraphicCompression.h"

#include "platform/Errors.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace vantile::GraphicCompression {
namespace {

using Bytes = std::vector<uint8_t>;

// Packs codes of given widths, most significant bit first (TIFF 6.0) or least
// significant bit first (old-style LZW).
class CodePacker {
public:
    explicit CodePacker(bool lsbFirst = false) : lsbFirst_(lsbFirst) {}

    CodePacker& Put(uint32_t code, int width) {
        for (int b = 0; b < width; ++b) {
            const int bit = lsbFirst_ ? (code >> b) & 1 : (code >> (width - 1 - b)) & 1;
            if (used_ % 8 == 0)
                bytes_.push_back(0);
            const int shift = lsbFirst_ ? used_ % 8 : 7 - used_ % 8;
            bytes_.back() |= static_cast<uint8_t>(bit << shift);
            ++used_;
        }
        return *this;
    }
    const Bytes& Packed() const { return bytes_; }

private:
    bool lsbFirst_;
    Bytes bytes_;
    int used_ = 0;
};

uint8_t LiteralAt(size_t i) {
    return static_cast<uint8_t>((i * 7 + 3) % 256);
}

// Literal codes only: the first adds no entry, each later one adds the next
// entry. The widths are given as runs: {count, width}.
Bytes PackLiterals(std::vector<std::pair<int, int>> runs) {
    CodePacker packer;
    size_t i = 0;
    int lastWidth = 9;
    for (auto [count, width] : runs) {
        for (int k = 0; k < count; ++k)
            packer.Put(LiteralAt(i++), width);
        lastWidth = width;
    }
    packer.Put(257, lastWidth);
    return packer.Packed();
}

Bytes Literals(size_t count) {
    Bytes out(count);
    for (size_t i = 0; i < count; ++i)
        out[i] = LiteralAt(i);
    return out;
}

Bytes Decode(TDecoder& decoder, const Bytes& packed, size_t area, int32_t packedSize,
             int32_t unpackedSize, size_t* written = nullptr) {
    Bytes out(area, 0xEE);
    std::span<const uint8_t> source(packed);
    const size_t n = decoder.Decode(source, out, packedSize, unpackedSize);
    if (written != nullptr)
        *written = n;
    return out;
}

Bytes DecodeLzw(const Bytes& packed, size_t area = 8192) {
    TTIFFLZW lzw;
    size_t n = 0;
    Bytes out = Decode(lzw, packed, area, static_cast<int32_t>(packed.size()),
                       static_cast<int32_t>(area), &n);
    out.resize(n);
    return out;
}

Bytes PackCodes(std::initializer_list<uint32_t> codes) {
    CodePacker packer;
    for (uint32_t c : codes)
        packer.Put(c, 9);
    return packer.Packed();
}

TEST(TiffLzw, DecodesShortCodeSequences) {
    // No clear code first: the table is ready at the start of every call.
    EXPECT_EQ(DecodeLzw(PackCodes({65, 66, 67, 257})), (Bytes{65, 66, 67}));
    // 258 arrives while it is the next free entry: the previous string and its
    // own first byte, "AA", which the entry then holds.
    EXPECT_EQ(DecodeLzw(PackCodes({256, 65, 258, 257})), (Bytes{65, 65, 65}));
    EXPECT_EQ(DecodeLzw(PackCodes({256, 65, 258, 258, 257})), Bytes(5, 65));
    // Clear in mid-stream starts the table over.
    EXPECT_EQ(DecodeLzw(PackCodes({65, 66, 258, 256, 67, 258, 257})),
              (Bytes{65, 66, 65, 66, 67, 67, 67}));
}

TEST(TiffLzw, WidensTheCodeOneCodeEarly) {
    // Entry 510 is added by the 254th literal, 1022 by the 766th, 2046 by the
    // 1790th: the code after each is one bit wider.
    const Bytes packed = PackLiterals({{254, 9}, {512, 10}, {1024, 11}, {300, 12}});
    EXPECT_EQ(DecodeLzw(packed), Literals(2090));
}

TEST(TiffLzw, ReadsOldStyleStrips) {
    // Least significant bit first, starting with a clear code (bytes 00, x1),
    // widened at the power of two, and coding on with a full table.
    CodePacker packer(true);
    packer.Put(256, 9);
    for (uint32_t c : {65, 66, 258, 257})
        packer.Put(c, 9);
    EXPECT_EQ(DecodeLzw(packer.Packed()), (Bytes{65, 66, 65, 66}));

    CodePacker full(true);
    full.Put(256, 9);
    size_t i = 0;
    for (auto [count, width] :
         std::vector<std::pair<int, int>>{{255, 9}, {512, 10}, {1024, 11}, {2300, 12}})
        for (int k = 0; k < count; ++k)
            full.Put(LiteralAt(i++), width);
    full.Put(257, 12);
    EXPECT_EQ(DecodeLzw(full.Packed()), Literals(i));
}

TEST(TiffLzw, StopsAtTheEndCodeOrOnceTheBlockIsFull) {
    // Codes after the end code are never read, even invalid ones.
    EXPECT_EQ(DecodeLzw(PackCodes({65, 257, 511, 511})), (Bytes{65}));

    // Two bytes wanted: the third code is not decoded, the area beyond stays.
    TTIFFLZW lzw;
    const Bytes packed = PackCodes({65, 66, 67, 257});
    size_t n = 0;
    const Bytes out = Decode(lzw, packed, 4, static_cast<int32_t>(packed.size()), 2, &n);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(out, (Bytes{65, 66, 0xEE, 0xEE}));

    // packedSize limits the input: one byte holds no whole 9-bit code.
    EXPECT_EQ(Decode(lzw, packed, 2, 1, 2), (Bytes{0xEE, 0xEE}));
}

TEST(TiffLzw, RefusesCodesBeyondTheTable) {
    try {
        DecodeLzw(PackCodes({256, 65, 300}));
        FAIL() << "accepted a code above the next free entry";
    } catch (const EInvalidGraphic& e) {
        EXPECT_STREQ(e.what(), "TIF LZW: invalid opcode.");
    }
    // 3839 literals fill the table to entry 4095; one more has no room.
    EXPECT_EQ(DecodeLzw(PackLiterals({{254, 9}, {512, 10}, {1024, 11}, {2049, 12}})),
              Literals(3839));
    try {
        DecodeLzw(PackLiterals({{254, 9}, {512, 10}, {1024, 11}, {2050, 12}}));
        FAIL() << "added an entry to a full table";
    } catch (const ERangeError& e) {
        EXPECT_STREQ(e.what(), "Erreur de vérification d'étendue");
    }
}

TEST(TiffLzw, DamagedStreamsStayInsideTheirBuffers) {
    // 258 as the first code reads a not-yet-written entry; then 258 again makes
    // an entry whose prefix is itself. Decoding it must end, with an error.
    EXPECT_THROW(DecodeLzw(PackCodes({256, 258, 258, 258, 258, 257})), ERangeError);

    // A string longer than the room left is cut at the end of the area.
    TTIFFLZW lzw;
    const Bytes packed = PackCodes({256, 65, 258, 259, 257}); // A, AA, AAA
    Bytes guarded(8, 0xEE);
    std::span<const uint8_t> source(packed);
    const size_t n =
        lzw.Decode(source, std::span(guarded).first(4), static_cast<int32_t>(packed.size()), 100);
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(guarded, (Bytes{65, 65, 65, 65, 0xEE, 0xEE, 0xEE, 0xEE}));
}

TEST(TiffLzw, EachCallIsAnIndependentStream) {
    TTIFFLZW lzw;
    const Bytes first = PackLiterals({{254, 9}, {20, 10}});
    const Bytes second = PackCodes({256, 65, 258, 259, 257});
    Decode(lzw, first, 400, static_cast<int32_t>(first.size()), 400);
    size_t n = 0;
    Bytes out = Decode(lzw, second, 16, static_cast<int32_t>(second.size()), 16, &n);
    out.resize(n);
    EXPECT_EQ(out, Bytes(6, 65));
}

struct RunLengthCase {
    const char* name;
    std::function<std::unique_ptr<TDecoder>()> make;
    Bytes packed;
    int32_t packedSize;
    int32_t unpackedSize;
    size_t area;
    Bytes expected; // the whole area afterwards (0xEE where nothing was written)
};

std::unique_ptr<TDecoder> Sgi16() {
    auto d = std::make_unique<TSGIRLE>();
    d->SampleSize = 2;
    return d;
}
auto Make(auto tag) {
    return [] { return std::make_unique<decltype(tag)>(); };
}

class RunLength : public testing::TestWithParam<RunLengthCase> {};

TEST_P(RunLength, DecodesItsPackets) {
    const RunLengthCase& c = GetParam();
    auto decoder = c.make();
    EXPECT_EQ(Decode(*decoder, c.packed, c.area, c.packedSize, c.unpackedSize), c.expected);
}

Bytes Rla128() {
    Bytes b{0x80};
    for (int i = 0; i < 128; ++i)
        b.push_back(static_cast<uint8_t>(i));
    return b;
}
Bytes Count128() {
    Bytes b;
    for (int i = 0; i < 128; ++i)
        b.push_back(static_cast<uint8_t>(i));
    return b;
}

const RunLengthCase kRunLengthCases[] = {
    {"PackBitsLiteralAndRun",
     Make(TPackbitsRLE{}),
     {0x02, 'A', 'B', 'C', 0xFD, 'Z'},
     6,
     0,
     8,
     {'A', 'B', 'C', 'Z', 'Z', 'Z', 'Z', 0xEE}},
    {"PackBitsSkips0x80", Make(TPackbitsRLE{}), {0x80, 0x00, 'A'}, 3, 0, 2, {'A', 0xEE}},
    {"PackBitsHonoursPackedSize",
     Make(TPackbitsRLE{}),
     {0x00, 'A', 0x00, 'B'},
     2,
     0,
     2,
     {'A', 0xEE}},
    {"PackBitsRunCutAtAreaEnd",
     Make(TPackbitsRLE{}),
     {0x81, 'Z', 0x00, 'A'},
     4,
     0,
     3,
     {'Z', 'Z', 'Z'}},
    {"PackBitsLiteralPastPackedEnd",
     Make(TPackbitsRLE{}),
     {0x05, 'A', 'B'},
     100,
     0,
     4,
     {'A', 'B', 0xEE, 0xEE}},
    {"PcxC0WritesNothing", Make(TPCXRLE{}), {0xC0, 'X', 0xBF}, 0, 1, 2, {0xBF, 0xEE}},
    {"PcxRunCutToWanted", Make(TPCXRLE{}), {0xC5, 'A', 'B'}, 0, 3, 4, {'A', 'A', 'A', 0xEE}},
    {"PcxStopsAtUnpackedSize", Make(TPCXRLE{}), {'A', 'B', 'C'}, 0, 2, 3, {'A', 'B', 0xEE}},
    {"Sgi8LiteralRunEnd",
     Make(TSGIRLE{}),
     {0x83, 'A', 'B', 'C', 0x02, 'Z', 0x00, 0x81, 'Q'},
     0,
     0,
     6,
     {'A', 'B', 'C', 'Z', 'Z', 0xEE}},
    {"Sgi16LiteralKeepsHighBytes",
     Sgi16,
     {0x00, 0x82, 0x12, 0x34, 0xAB, 0xCD, 0x00, 0x00},
     0,
     0,
     3,
     {0x12, 0xAB, 0xEE}},
    {"Sgi16Run", Sgi16, {0x00, 0x03, 0x12, 0x34, 0x00, 0x00}, 0, 0, 4, {0x12, 0x12, 0x12, 0xEE}},
    {"CutRunWhenTopBitSet",
     Make(TCUTRLE{}),
     {9, 0, 0x83, 'Z', 0x02, 'A', 'B', 0x00, 0x01, 'Q'},
     0,
     0,
     6,
     {'Z', 'Z', 'Z', 'A', 'B', 0xEE}},
    {"RlaRunAndLiteral",
     Make(TRLADecoder{}),
     {0x02, 'Z', 0xFE, 'A', 'B'},
     5,
     0,
     6,
     {'Z', 'Z', 'Z', 'A', 'B', 0xEE}},
    {"Rla0x80Copies128", Make(TRLADecoder{}), Rla128(), 129, 0, 128, Count128()},
    {"RlaHonoursPackedSize", Make(TRLADecoder{}), {0x00, 'A', 0x00, 'B'}, 2, 0, 2, {'A', 0xEE}},
};

INSTANTIATE_TEST_SUITE_P(Decoders, RunLength, testing::ValuesIn(kRunLengthCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CutRle, MovesThePackedPositionPastEachLine) {
    const Bytes packed{4, 0, 0x82, 'A', 0x00, 4, 0, 0x01, 'B', 0x00};
    std::span<const uint8_t> source(packed);
    TCUTRLE cut;
    Bytes line(2, 0xEE);
    cut.Decode(source, line, 0, 0);
    EXPECT_EQ(line, (Bytes{'A', 'A'}));
    EXPECT_EQ(source.size(), 5u);
    cut.Decode(source, line, 0, 0);
    EXPECT_EQ(line, (Bytes{'B', 'A'}));
    EXPECT_TRUE(source.empty());
}

// Whatever the packed bytes and counts, no decoder writes outside its area.
// (Reads beyond the packed bytes show up under the sanitizer build and the
// decoders' fuzz target.)
TEST(Decoders, DamagedDataStaysInsideTheOutputArea) {
    const std::vector<std::function<std::unique_ptr<TDecoder>()>> makers = {
        Make(TTIFFLZW{}), Make(TPackbitsRLE{}), Make(TPCXRLE{}), Make(TSGIRLE{}), Sgi16,
        Make(TCUTRLE{}),  Make(TRLADecoder{})};
    std::mt19937 random(12345);
    for (size_t d = 0; d < makers.size(); ++d) {
        for (int round = 0; round < 200; ++round) {
            Bytes packed(1 + random() % 300);
            for (uint8_t& b : packed)
                b = static_cast<uint8_t>(random());
            const size_t area = random() % 64;
            Bytes guarded(area + 16, 0xEE);
            std::span<const uint8_t> source(packed);
            auto decoder = makers[d]();
            size_t n = 0;
            try {
                n = decoder->Decode(source, std::span(guarded).first(area), INT32_MAX, INT32_MAX);
            } catch (const Exception&) {
                // The LZW decoder refuses bad codes; that is fine here.
            }
            EXPECT_LE(n, area) << "decoder " << d;
            for (size_t i = area; i < guarded.size(); ++i)
                ASSERT_EQ(guarded[i], 0xEE) << "decoder " << d << " wrote past its area";
            EXPECT_LE(source.size(), packed.size());
        }
    }
}

} // namespace
} // namespace vantile::GraphicCompression
