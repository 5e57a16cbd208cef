// Colour lookups and ditherers: cache behaviour, serpentine order, the
// diffusion kernels, clamping and skipped pixels.
#include "ColorReductionFixtures.h"

#include "platform/Errors.h"

#include <gtest/gtest.h>

#include <map>

using namespace vantile;
using namespace vantile::GIFImage;
using vantile::test::Grey;
using vantile::test::TRecordingLookup;

namespace {

uint8_t Map(TColorLookup& lookup, TRGB c, TRGB* out = nullptr) {
    // Pass out to see the colour the lookup chose as well as its index.
    TRGB color;
    const uint8_t index = lookup.MapColor(c.r, c.g, c.b, color);
    if (out != nullptr)
        *out = color;
    return index;
}

// Walks a grey image with DitherPixel the way the driver does and returns the
// indices row by row.
std::vector<std::vector<int>> Walk(TDitherEngine& ditherer,
                                   const std::vector<std::vector<int>>& greys) {
    std::vector<std::vector<int>> indices;
    for (const auto& row : greys) {
        // Starts at -1, so a pixel the walk never reached shows up in the comparison.
        indices.emplace_back(row.size(), -1);
        // Both ends are tested because a row scanned leftwards finishes at column -1 and one
        // scanned rightwards at the width. StartNextRow then sets the column and direction for the
        // next row.
        while (ditherer.Column() >= 0 && ditherer.Column() < ditherer.Width()) {
            const int x = ditherer.Column();
            const auto v = static_cast<uint8_t>(row[static_cast<size_t>(x)]);
            TRGB out;
            indices.back()[static_cast<size_t>(x)] = ditherer.DitherPixel(v, v, v, out);
        }
        ditherer.StartNextRow();
    }
    return indices;
}

std::vector<uint8_t> GreyRowBGR(const std::vector<int>& greys) {
    // Grey has three equal components, so these bytes feed DitherRow the same values that Walk
    // gives DitherPixel.
    std::vector<uint8_t> bgr;
    for (int v : greys)
        bgr.insert(bgr.end(), 3, static_cast<uint8_t>(v));
    return bgr;
}

} // namespace

TEST(FastColorLookup, ExactColorMapsToItsEntryUnlessAnEarlierEntrySharesTheCell) {
    const std::vector<TRGB> palette = {Grey(0), Grey(7), Grey(200), {255, 0, 0}};
    TFastColorLookup lookup(palette);
    EXPECT_EQ(lookup.ColorCount(), 4);
    TRGB out;
    EXPECT_EQ(Map(lookup, Grey(200), &out), 2);
    EXPECT_EQ(out, Grey(200));
    EXPECT_EQ(Map(lookup, {255, 0, 0}), 3);
    // (7, 7, 7) lies in black's cell: it and every colour of the cell give entry 0.
    EXPECT_EQ(Map(lookup, Grey(7), &out), 0);
    EXPECT_EQ(out, Grey(0));
    EXPECT_EQ(Map(lookup, {3, 6, 1}), 0);
}

TEST(FastColorLookup, FirstSearchInACellDecidesForTheWholeCell) {
    // Squared distances from (7, 7, 7) are 75 to entry 0 and 123 to entry 1; from (0, 0, 0) they
    // are 432 and 144. Each order of asking gets its own lookup, because the first answer stays in
    // the cache.
    const std::vector<TRGB> palette = {Grey(12), {0, 0, 12}};
    // (7,7,7) is nearer entry 0, (0,0,0) nearer entry 1; both share one cell.
    TFastColorLookup greyFirst(palette);
    EXPECT_EQ(Map(greyFirst, Grey(7)), 0);
    EXPECT_EQ(Map(greyFirst, Grey(0)), 0);
    TFastColorLookup blackFirst(palette);
    EXPECT_EQ(Map(blackFirst, Grey(0)), 1);
    EXPECT_EQ(Map(blackFirst, Grey(7)), 1);
}

TEST(FastColorLookup, EqualDistancesChooseTheLowerIndex) {
    TFastColorLookup lookup(std::vector<TRGB>{{40, 0, 0}, {0, 40, 0}, {0, 0, 40}});
    // Grey 20 lies at a squared distance of 1200 from all three entries. The second colour is
    // 13600 from both entries 1 and 2 and further from entry 0, so the tie is settled away from
    // the start of the palette too.
    EXPECT_EQ(Map(lookup, {20, 20, 20}), 0);
    EXPECT_EQ(Map(lookup, {0, 100, 100}), 1);
}

TEST(FastColorLookup, ReadsAtMost256Entries) {
    std::vector<TRGB> palette(300, Grey(9));
    // The only exact match sits past the limit. The entries that are read are equal, so white gets
    // the first of them.
    palette[299] = Grey(255);
    TFastColorLookup lookup(palette);
    EXPECT_EQ(lookup.ColorCount(), 256);
    EXPECT_EQ(Map(lookup, Grey(255)), 0);
    EXPECT_EQ(TFastColorLookup(std::vector<TRGB>{}).ColorCount(), 0);
}

TEST(FixedLookups, IndexAndColorFollowTheirFormulas) {
    struct Case {
        TColorLookup* lookup;
        TRGB in;
        int index;
        TRGB out;
    };
    TNetscapeColorLookup netscape;
    TGrayScaleLookup grey;
    TMonochromeLookup mono;
    // The Netscape index is 36 * red + 6 * green + blue with levels 0 to 5, each 51 apart: levels
    // 5, 1, 0 give 180 + 6 = 186. The pairs 47/48 and 127/128 pin the thresholds. The grey lookup
    // weights its components, as a plain mean of 100, 50, 200 would be 116 and not 82.
    const Case cases[] = {
        {&netscape, {47, 47, 47}, 0, Grey(0)},
        {&netscape, {48, 0, 0}, 36, {51, 0, 0}},
        {&netscape, {255, 48, 47}, 186, {255, 51, 0}},
        {&grey, {100, 50, 200}, 82, Grey(82)},
        {&grey, Grey(255), 255, Grey(255)},
        {&mono, Grey(127), 0, Grey(0)},
        {&mono, Grey(128), 1, Grey(255)},
        {&mono, {255, 0, 0}, 0, Grey(0)},
    };
    for (const Case& c : cases) {
        TRGB out;
        EXPECT_EQ(Map(*c.lookup, c.in, &out), c.index) << int(c.in.r) << "," << int(c.in.g);
        EXPECT_EQ(out, c.out);
    }
    EXPECT_EQ(netscape.ColorCount(), 216);
    EXPECT_EQ(grey.ColorCount(), 256);
    EXPECT_EQ(mono.ColorCount(), 2);
}

TEST(Dither, CorrectionRoundsAndTruncatesTowardZero) {
    // Half the divisor is added and the division then drops the fraction: -48 + 16 = -32 gives -1,
    // while -49 + 16 = -33 also gives -1. Negative sums therefore round differently from positive
    // ones, and the worked examples below depend on it.
    for (auto [accumulated, added] : {std::pair{-17, 0}, {-48, -1}, {47, 1}, {48, 2}, {-49, -1}})
        EXPECT_EQ(DiffusionCorrection(accumulated, 32), added) << accumulated;
    EXPECT_EQ(DiffusionCorrection(-108, 16), -6);
    EXPECT_EQ(DiffusionCorrection(-300, 200), -1);
}

TEST(Dither, RowsAlternateDirection) {
    TRecordingLookup lookup;
    TDitherEngine nearest(3, lookup);
    Walk(nearest, {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}});
    // The middle row is asked from right to left, so 5 comes before 3.
    EXPECT_EQ(lookup.AskedReds(), (std::vector<int>{0, 1, 2, 5, 4, 3, 6, 7, 8}));
}

TEST(Dither, WalkingPastTheRowIsARangeError) {
    TRecordingLookup lookup;
    TBurkesDitherer burkes(2, lookup);
    TRGB out;
    burkes.DitherPixel(0, 0, 0, out);
    burkes.DitherPixel(0, 0, 0, out);
    // Both columns are used up and StartNextRow has not been called, so there is no pixel left to
    // dither. The line below shows that an unknown kind gives a null pointer instead of an
    // exception.
    EXPECT_THROW(burkes.DitherPixel(0, 0, 0, out), ERangeError);
    EXPECT_EQ(MakeDitherer(static_cast<DitherKind>(7), 4, lookup), nullptr);
}

// Worked by hand: the values fed to the lookup show the corrections, the
// truncation toward zero (-76 / 32 gives -2) and the serpentine positions.
TEST(Dither, BurkesWorkedExample) {
    const std::vector<std::vector<int>> image = {{100, 200, 50}, {60, 120, 180}};
    // In the order of the scan, so the second row's values start at its right end. 100 becomes
    // black and passes on 100 * 8 / 32 = 25, giving 225; that becomes white with error -30, and
    // (400 - 240 + 16) / 32 = 5 turns 50 into 55. The indices, in contrast, are listed left to
    // right.
    const std::vector<int> fed = {100, 225, 55, 196, 118, 107};
    const std::vector<std::vector<int>> indices = {{0, 1, 0}, {0, 0, 1}};
    {
        TRecordingLookup lookup;
        TBurkesDitherer burkes(3, lookup);
        EXPECT_EQ(Walk(burkes, image), indices);
        EXPECT_EQ(lookup.AskedReds(), fed);
    }
    {
        TRecordingLookup lookup;
        TBurkesDitherer burkes(3, lookup);
        std::vector<std::vector<int>> rows;
        for (const auto& row : image) {
            std::vector<uint8_t> out(3);
            // The same image through the whole-row call must feed the lookup the same values.
            // DitherRow does not move to the next row itself; the caller still has to call
            // StartNextRow.
            burkes.DitherRow(GreyRowBGR(row).data(), out.data());
            burkes.StartNextRow();
            rows.emplace_back(out.begin(), out.end());
        }
        EXPECT_EQ(rows, indices);
        EXPECT_EQ(lookup.AskedReds(), fed);
    }
}

TEST(Dither, FloydSteinbergWorkedExample) {
    TRecordingLookup lookup;
    TFloydSteinbergDitherer fs(3, lookup);
    EXPECT_EQ(Walk(fs, {{100, 200, 50}, {60, 120, 180}}),
              (std::vector<std::vector<int>>{{0, 1, 0}, {1, 0, 1}}));
    // 200 gets (7 * 100 + 8) / 16 = 44 and becomes white with error -11; then (-77 + 8) / 16 = -4
    // turns 50 into 46. The second row runs from the right: 180 gets (-11 + 230 + 8) / 16 = 14.
    EXPECT_EQ(lookup.AskedReds(), (std::vector<int>{100, 244, 46, 194, 106, 136}));
}

TEST(Dither, ClampedValueIsTheOneTheErrorIsTakenFrom) {
    struct Case {
        std::vector<int> row;
        std::vector<int> fed;
    };
    // The middle pixel is pushed past 0 or 255; the third shows the error it left.
    const Case cases[] = {
        {{127, 255, 100}, {127, 255, 116}},
        {{128, 0, 100}, {128, 0, 85}},
    };
    for (const Case& c : cases) {
        TRecordingLookup lookup;
        TBurkesDitherer burkes(3, lookup);
        Walk(burkes, {c.row});
        EXPECT_EQ(lookup.AskedReds(), c.fed);
    }
}

TEST(Dither, SkippedPixelMovesTheColumnButNotTheErrorRows) {
    TRecordingLookup lookup;
    TBurkesDitherer burkes(3, lookup);
    TRGB out;
    burkes.DitherPixel(100, 100, 100, out); // black: +100 goes 8/32 to column 1, 4/32 to 2
    burkes.SkipPixel();
    EXPECT_EQ(burkes.Column(), 2);
    // Column 1's share is (800 + 16) / 32 = 25, so 50 is asked as 75 less the double count: the
    // lookup sees 75. Column 2's own share would have given 63.
    burkes.DitherPixel(50, 50, 50, out); // still reads the accumulator of column 1
    EXPECT_EQ(lookup.AskedReds(), (std::vector<int>{100, 75}));
    EXPECT_EQ(burkes.Column(), 3);
}

namespace {

// Answers every colour exactly except on one call, where it gives back the
// colour less `error`: only that pixel spreads anything.
class TImpulseLookup final : public TColorLookup {
public:
    // Calls are counted from 1 over the lookup's whole life, so each run needs a new one. The
    // colour at that call must be at least error, or the subtraction wraps.
    TImpulseLookup(int impulseCall, int error)
        : TColorLookup(256, TKind::Other), impulseCall_(impulseCall), error_(error) {}
    uint8_t MapColor(uint8_t red, uint8_t green, uint8_t blue, TRGB& out) override {
        // Keeps the colour after the ditherer's corrections, which is how the kernel test reads
        // what a pixel received.
        last = TRGB{red, green, blue};
        out = last;
        if (++calls_ == impulseCall_)
            out = TRGB{static_cast<uint8_t>(red - error_), static_cast<uint8_t>(green - error_),
                       static_cast<uint8_t>(blue - error_)};
        return 0;
    }
    TRGB last;

private:
    int impulseCall_;
    int error_;
    int calls_ = 0;
};

struct TKernelCase {
    DitherKind kind;
    int divisor;
    // (rows below, offset along the scan) -> weight
    std::map<std::pair<int, int>, int> taps;
};

// In each kernel the weights add up to the divisor, so the full error is passed on inside a large
// enough image. Stevenson-Arce, for example, has 32 + 84 + 50 + 34 = 200.
const TKernelCase kKernels[] = {
    {DitherKind::DitherFloydSteinberg, 16, {{{0, 1}, 7}, {{1, -1}, 3}, {{1, 0}, 5}, {{1, 1}, 1}}},
    {DitherKind::DitherStucki,
     42,
     {{{0, 1}, 8},
      {{0, 2}, 4},
      {{1, -2}, 2},
      {{1, -1}, 4},
      {{1, 0}, 8},
      {{1, 1}, 4},
      {{1, 2}, 2},
      {{2, -2}, 1},
      {{2, -1}, 2},
      {{2, 0}, 4},
      {{2, 1}, 2},
      {{2, 2}, 1}}},
    {DitherKind::DitherSierra,
     32,
     {{{0, 1}, 5},
      {{0, 2}, 3},
      {{1, -2}, 2},
      {{1, -1}, 4},
      {{1, 0}, 5},
      {{1, 1}, 4},
      {{1, 2}, 2},
      {{2, -1}, 2},
      {{2, 0}, 3},
      {{2, 1}, 2}}},
    {DitherKind::DitherJarvisJudiceNinke,
     48,
     {{{0, 1}, 7},
      {{0, 2}, 5},
      {{1, -2}, 3},
      {{1, -1}, 5},
      {{1, 0}, 7},
      {{1, 1}, 5},
      {{1, 2}, 3},
      {{2, -2}, 1},
      {{2, -1}, 3},
      {{2, 0}, 5},
      {{2, 1}, 3},
      {{2, 2}, 1}}},
    {DitherKind::DitherStevensonArce,
     200,
     {{{0, 2}, 32},
      {{1, -3}, 12},
      {{1, -1}, 26},
      {{1, 1}, 30},
      {{1, 3}, 16},
      {{2, -2}, 12},
      {{2, 0}, 26},
      {{2, 2}, 12},
      {{3, -3}, 5},
      {{3, -1}, 12},
      {{3, 1}, 12},
      {{3, 3}, 5}}},
    {DitherKind::DitherBurkes,
     32,
     {{{0, 1}, 8}, {{0, 2}, 4}, {{1, -2}, 2}, {{1, -1}, 4}, {{1, 0}, 8}, {{1, 1}, 4}, {{1, 2}, 2}}},
};

} // namespace

// One pixel spreads an error of exactly one divisor; every later pixel then
// receives its kernel weight and nothing else, on a row scanned either way,
// and rows past the kernel receive nothing.
TEST(Dither, EachKernelSpreadsItsWeightsAlongTheScan) {
    // Column 4 of 9 leaves room for the widest reach, 3 to either side, so no weight is lost at an
    // edge. Seven rows leave some below the deepest kernel even when the impulse is in row 1.
    constexpr int kWidth = 9, kHeight = 7, kX = 4;
    for (const TKernelCase& kernel : kKernels) {
        for (int impulseRow : {0, 1}) {
            const int direction = impulseRow == 0 ? 1 : -1;
            // Row 0 reaches column 4 on call 5. Row 1 is scanned from the right, 8, 7, 6, 5, 4, so
            // it gets there on call 9 + 5 = 14.
            const int impulseCall = impulseRow == 0 ? kX + 1 : kWidth + (kWidth - kX);
            TImpulseLookup lookup(impulseCall, kernel.divisor);
            const auto ditherer = MakeDitherer(kernel.kind, kWidth, lookup);
            for (int y = 0; y < kHeight; ++y) {
                while (ditherer->Column() >= 0 && ditherer->Column() < kWidth) {
                    const int x = ditherer->Column();
                    const uint8_t v = (x == kX && y == impulseRow) ? 255 : 0;
                    TRGB out;
                    ditherer->DitherPixel(v, v, v, out);
                    // The impulse pixel is asked as its own 255, not as a weight, so it is left
                    // out of the check.
                    if (v == 255)
                        continue;
                    int expected = 0;
                    // The table's offsets run along the scan, so they are mirrored for a row
                    // scanned leftwards. Weight times divisor, divided by the divisor, is the
                    // weight itself, and since the other pixels are answered exactly nothing is
                    // spread again.
                    const auto tap = kernel.taps.find({y - impulseRow, (x - kX) * direction});
                    if (tap != kernel.taps.end())
                        expected = tap->second;
                    ASSERT_EQ(lookup.last, Grey(static_cast<uint8_t>(expected)))
                        << "kind " << int(kernel.kind) << " impulse row " << impulseRow << " at "
                        << x << "," << y;
                }
                ditherer->StartNextRow();
            }
        }
    }
}

// The row walk and the pixel-by-pixel protocol must agree for every kind.
TEST(Dither, RowWalkMatchesPixelByPixel) {
    TBitmap image = test::PhotoLike(23, 9, 5);
    const std::vector<TRGB> palette = {Grey(0),     Grey(255), {255, 0, 0},   {0, 200, 0},
                                       {0, 0, 180}, Grey(128), {90, 160, 220}};
    for (int kind = 0; kind <= 6; ++kind) {
        // Each walk has its own lookup, because the cache answers by whichever colour reached a
        // cell first. Sharing one would let the first walk hide a difference in the second.
        TFastColorLookup rowLookup(palette), pixelLookup(palette);
        const auto byRow = MakeDitherer(static_cast<DitherKind>(kind), 23, rowLookup);
        const auto byPixel = MakeDitherer(static_cast<DitherKind>(kind), 23, pixelLookup);
        for (int y = 0; y < image.Height(); ++y) {
            const uint8_t* src = image.ScanLine(y);
            std::vector<uint8_t> rowOut(23), pixelOut(23);
            byRow->DitherRow(src, rowOut.data());
            while (byPixel->Column() >= 0 && byPixel->Column() < 23) {
                const int x = byPixel->Column();
                const uint8_t* p = src + 3 * x;
                TRGB out;
                // Scan lines hold blue first, so red is p[2]. The result is stored by column and
                // not by call order, which keeps it comparable on rows scanned leftwards.
                pixelOut[static_cast<size_t>(x)] = byPixel->DitherPixel(p[2], p[1], p[0], out);
            }
            ASSERT_EQ(rowOut, pixelOut) << "kind " << kind << " row " << y;
            byRow->StartNextRow();
            byPixel->StartNextRow();
        }
    }
}
