#include "resample/Resampler.h"

#include "platform/CheckedMath.h"
#include "platform/Errors.h"
#include "resample/SourceRows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>
#include <vector>

namespace vantile {

const char* FilterName(ResizeFilter filter) {
    switch (filter) {
    case ResizeFilter::Lanczos3:
        return "lanczos3";
    case ResizeFilter::Linear:
        return "linear";
    case ResizeFilter::Classic:
        break;
    }
    return "classic";
}

namespace {

// Weights are fixed point with this many fractional bits: a tap's weight fits
// an int16_t even with Lanczos's overshoot, and a sum of taps times 255 fits an
// int32_t.
constexpr int kWeightBits = 14;
constexpr int32_t kOne = 1 << kWeightBits;
constexpr int32_t kHalf = kOne / 2;

// The largest box the pre-reduction averages along one side: a column of a box
// sums in 16 bits, and a whole box divides exactly through a 32-bit reciprocal.
constexpr int kMaxBox = 64;

// sin(pi x) from additions, multiplications and divisions alone, so that the
// weights (and so the pixels) do not depend on which libm variant the machine
// picks: x is brought into [-1/2, 1/2] and the series summed to full precision.
double SinPi(double x) {
    const double whole = std::nearbyint(x);
    double r = (x - whole) * std::numbers::pi; // in [-pi/2, pi/2]
    const double sign = static_cast<int64_t>(whole) % 2 == 0 ? 1 : -1;
    const double r2 = r * r;
    double term = r, sum = r;
    for (int k = 1; k <= 12; ++k) {
        term = -term * r2 / ((2 * k) * (2 * k + 1));
        sum += term;
    }
    return sign * sum;
}

double Sinc(double x) {
    if (x == 0)
        return 1;
    return SinPi(x) / (std::numbers::pi * x);
}

double FilterAt(ResizeFilter filter, double x) {
    x = std::abs(x);
    if (filter == ResizeFilter::Linear)
        return x < 1 ? 1 - x : 0;
    return x < 3 ? Sinc(x) * Sinc(x / 3) : 0;
}

double FilterSupport(ResizeFilter filter) {
    return filter == ResizeFilter::Linear ? 1 : 3;
}

// The box averaged along a side before the filter: a whole factor that still
// leaves the filter at least twice the reduction (and less than four times).
int BoxFactor(double extent, int size) {
    const double ratio = extent / size;
    return std::clamp(static_cast<int>(std::floor(ratio / 2)), 1, kMaxBox);
}

// The weights that make each result pixel of one side: result pixel d reads
// `taps` pixels from first[d], with weights[d * taps ...] summing to kOne.
// Pixel centres map to pixel centres: d stands for the source point
// (d + 0.5) * scale - 0.5, and beyond the border the edge pixel repeats.
struct Kernel {
    int taps = 1;
    std::vector<int> first;
    std::vector<int16_t> weights;
};

Kernel MakeKernel(ResizeFilter filter, int sourceSize, double extent, int size) {
    Kernel k;
    const double scale = extent / size;
    const double stretch = std::max(1.0, scale); // the filter widens with the reduction
    const double support = FilterSupport(filter) * stretch;
    k.taps = std::min(sourceSize, static_cast<int>(std::floor(2 * support)) + 2);
    const auto taps = static_cast<size_t>(k.taps);
    k.first.resize(static_cast<size_t>(size));
    k.weights.resize(static_cast<size_t>(size) * taps);
    std::vector<double> spread(static_cast<size_t>(sourceSize));
    std::vector<double> w(taps);
    for (int d = 0; d < size; ++d) {
        const double centre = (d + 0.5) * scale - 0.5;
        const int lo = static_cast<int>(std::ceil(centre - support));
        const int hi = static_cast<int>(std::floor(centre + support));
        const int from = std::clamp(lo, 0, sourceSize - 1);
        const int to = std::clamp(hi, from, sourceSize - 1);
        std::fill(spread.begin() + from, spread.begin() + to + 1, 0.0);
        for (int i = lo; i <= hi; ++i)
            spread[static_cast<size_t>(std::clamp(i, 0, sourceSize - 1))] +=
                FilterAt(filter, (i - centre) / stretch);
        const int start = std::clamp(from, 0, sourceSize - k.taps);
        double sum = 0;
        for (size_t t = 0; t < taps; ++t) {
            const int at = start + static_cast<int>(t);
            w[t] = at >= from && at <= to ? spread[static_cast<size_t>(at)] : 0;
            sum += w[t];
        }
        int32_t total = 0;
        size_t biggest = 0;
        int16_t* out = &k.weights[static_cast<size_t>(d) * taps];
        for (size_t t = 0; t < taps; ++t) {
            out[t] = static_cast<int16_t>(std::lround(w[t] / sum * kOne));
            total += out[t];
            if (std::abs(out[t]) > std::abs(out[biggest]))
                biggest = t;
        }
        out[biggest] = static_cast<int16_t>(out[biggest] + (kOne - total));
        k.first[static_cast<size_t>(d)] = start;
    }
    return k;
}

uint8_t Clamped(int32_t sum) {
    return static_cast<uint8_t>(std::clamp((sum + kHalf) >> kWeightBits, 0, 255));
}

// A reciprocal that divides any box sum (at most 255 x count, plus half the
// count to round) exactly: (sum * Reciprocal(count)) >> 32, for count <= 4096.
uint64_t Reciprocal(uint32_t count) {
    return ((uint64_t{1} << 32) + count - 1) / count;
}

// One row of box averages from the column sums of the box rows: boxes of
// `box` columns (Box when that is not 0, so that the common widths unroll),
// the last one `lastWidth` wide.
template <size_t C, int Box>
void AverageBoxes(const uint16_t* sums, int boxes, int box, int lastWidth, int rows, uint8_t* out) {
    // Colour goes out four bytes a pixel (the fourth left as it is).
    constexpr size_t kStride = C == 1 ? 1 : 4;
    if constexpr (Box != 0)
        box = Box;
    const uint64_t full = Reciprocal(static_cast<uint32_t>(box * rows));
    const uint32_t fullHalf = static_cast<uint32_t>(box * rows) / 2;
    for (int j = 0; j + 1 < boxes; ++j, out += kStride) {
        for (size_t k = 0; k < C; ++k) {
            uint32_t sum = fullHalf;
            for (int u = 0; u < box; ++u)
                sum += sums[static_cast<size_t>(u) * C + k];
            out[k] = static_cast<uint8_t>((sum * full) >> 32);
        }
        sums += static_cast<size_t>(box) * C;
    }
    const uint64_t edge = Reciprocal(static_cast<uint32_t>(lastWidth * rows));
    for (size_t k = 0; k < C; ++k) {
        uint32_t sum = static_cast<uint32_t>(lastWidth * rows) / 2;
        for (int u = 0; u < lastWidth; ++u)
            sum += sums[static_cast<size_t>(u) * C + k];
        out[k] = static_cast<uint8_t>((sum * edge) >> 32);
    }
}

using BoxAverager = void (*)(const uint16_t*, int, int, int, int, uint8_t*);

template <size_t C> BoxAverager AveragerFor(int box) {
    switch (box) {
    case 1:
        return AverageBoxes<C, 1>;
    case 2:
        return AverageBoxes<C, 2>;
    case 3:
        return AverageBoxes<C, 3>;
    case 4:
        return AverageBoxes<C, 4>;
    default:
        return AverageBoxes<C, 0>;
    }
}

// The hot loops get a second version for processors with AVX2, picked when the
// program starts; integer arithmetic gives the same bytes from both.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VANTILE_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define VANTILE_VECTOR_CLONES
#endif

// Eight 32-bit lanes: two pixels of four channels.
typedef int32_t Lanes __attribute__((vector_size(32)));

// The vertical filter over whole rows: sum[x] = kHalf + sum of the taps'
// weights times their rows' bytes.
VANTILE_VECTOR_CLONES
void FilterColumns(const uint8_t* const* in, const int16_t* weights, int taps, size_t n,
                   int32_t* sum) {
    for (size_t x = 0; x < n; ++x)
        sum[x] = kHalf;
    for (int t = 0; t < taps; ++t) {
        const int32_t weight = weights[t];
        if (weight == 0)
            continue;
        const uint8_t* row = in[t];
        for (size_t x = 0; x < n; ++x)
            sum[x] += weight * row[x];
    }
}

// The horizontal filter of colour rows held as four 32-bit lanes a pixel:
// each step takes two taps, two pixels, at once.
VANTILE_VECTOR_CLONES
void FilterColourRow(const int32_t* wide, const int* first, const Lanes* weights, int pairs,
                     int width, int channels, uint8_t* out) {
    const auto c = static_cast<size_t>(channels);
    for (int d = 0; d < width; ++d, out += c) {
        const int32_t* p = wide + static_cast<size_t>(first[d]) * 4;
        const Lanes* w = weights + static_cast<size_t>(d) * static_cast<size_t>(pairs);
        Lanes sum = {};
        for (int t = 0; t < pairs; ++t) {
            // Both loaded unaligned: the weights' vector is not always given
            // the lanes' 32-byte alignment.
            Lanes v, weight;
            std::memcpy(&v, p + 8 * static_cast<size_t>(t), sizeof v);
            std::memcpy(&weight, w + t, sizeof weight);
            sum += v * weight;
        }
        for (size_t k = 0; k < c; ++k)
            out[k] = Clamped(sum[k] + sum[k + 4]);
    }
}

void FilterGreyRow(const uint8_t* in, const Kernel& k, int width, uint8_t* out) {
    const auto taps = static_cast<size_t>(k.taps);
    for (int d = 0; d < width; ++d) {
        const uint8_t* p = in + k.first[static_cast<size_t>(d)];
        const int16_t* w = &k.weights[static_cast<size_t>(d) * taps];
        int32_t sum = 0;
        for (size_t t = 0; t < taps; ++t)
            sum += w[t] * p[t];
        out[d] = Clamped(sum);
    }
}

// A kernel's weights for FilterColourRow: taps in pairs, each weight in the
// four lanes of its pixel (an odd count ends with a zero weight).
std::vector<Lanes> PairWeights(const Kernel& k, int size) {
    const int pairs = (k.taps + 1) / 2;
    std::vector<Lanes> out(static_cast<size_t>(size) * static_cast<size_t>(pairs));
    for (int d = 0; d < size; ++d)
        for (int t = 0; t < k.taps; ++t) {
            Lanes& lanes = out[static_cast<size_t>(d * pairs + t / 2)];
            const int32_t w = k.weights[static_cast<size_t>(d) * k.taps + t];
            for (int lane = 0; lane < 4; ++lane)
                lanes[(t % 2) * 4 + lane] = w;
        }
    return out;
}

} // namespace

struct TResampler::State {
    int channels = 3;
    int sourceWidth = 0, sourceHeight = 0;
    int width = 0, height = 0;
    int boxX = 1, boxY = 1;
    int boxedWidth = 0, boxedHeight = 0;
    Kernel columns, rows;
    std::vector<uint8_t> input; // the row the caller fills
    std::vector<uint16_t> sums; // the source rows of the current box, summed
    int rowsInBox = 0;
    // The boxed rows the vertical filter still needs: boxed row r lives in
    // slot r % slots.
    std::vector<uint8_t> ring;
    int slots = 0;
    int boxedDone = 0;
    std::vector<const uint8_t*> tapRows; // the rows of one result row's taps
    std::vector<int32_t> column;         // the vertical filter's sums
    // Colour rows between the two filters, four lanes a pixel (and one pixel
    // more, for a last odd tap), with the horizontal weights to match.
    std::vector<int32_t> widened;
    std::vector<Lanes> pairWeights;
    int pairs = 0;
    std::vector<uint8_t> between; // one row filtered vertically, at the boxed width
    std::vector<uint8_t> made;    // one result row, before it goes into result
    int nextResult = 0;
    TBitmap result;

    // Rows between the box and the filters hold colour as four bytes a pixel
    // (blue, green, red and a zero, or the opacity), so that the filters'
    // loops work on whole pixels in vector lanes.
    int lanes = 3;
    size_t BoxedRowBytes() const { return static_cast<size_t>(boxedWidth) * lanes; }
    uint8_t* Slot(int r) { return &ring[static_cast<size_t>(r % slots) * BoxedRowBytes()]; }

    void Take(const uint8_t* row, bool last);
    void Boxed(const uint8_t* row);
    void MakeRow(int i);
    void Store(int i, const uint8_t* row);
};

TResampler::TResampler(ResizeFilter filter, int channels, int sourceWidth, int sourceHeight,
                       int width, int height, double extentWidth, double extentHeight)
    : state_(std::make_unique<State>()) {
    if (width < 0 || height < 0 || sourceWidth <= 0 || sourceHeight <= 0 ||
        (channels != 1 && channels != 3 && channels != 4) || filter == ResizeFilter::Classic)
        ThrowRangeError();
    State& s = *state_;
    s.channels = channels;
    s.lanes = channels == 1 ? 1 : 4;
    s.sourceWidth = sourceWidth;
    s.sourceHeight = sourceHeight;
    s.width = width;
    s.height = height;
    const bool alpha = channels == 4;
    s.result.SetPixelFormat(alpha ? TPixelFormat::pf32bit : TPixelFormat::pf24bit);
    s.result.SetHasAlpha(alpha);
    s.result.SetSizeUnfilled(width, height);
    try {
        s.input.resize(CheckedMul<size_t>(sourceWidth, channels));
        if (s.result.Empty())
            return;
        const double ew =
            extentWidth > 0 ? std::min<double>(extentWidth, sourceWidth) : sourceWidth;
        const double eh =
            extentHeight > 0 ? std::min<double>(extentHeight, sourceHeight) : sourceHeight;
        s.boxX = BoxFactor(ew, width);
        s.boxY = BoxFactor(eh, height);
        s.boxedWidth = (sourceWidth + s.boxX - 1) / s.boxX;
        s.boxedHeight = (sourceHeight + s.boxY - 1) / s.boxY;
        s.columns = MakeKernel(filter, s.boxedWidth, ew / s.boxX, width);
        s.rows = MakeKernel(filter, s.boxedHeight, eh / s.boxY, height);
        if (s.boxX > 1 || s.boxY > 1)
            s.sums.assign(s.input.size(), 0);
        s.slots = s.rows.taps;
        s.ring.resize(CheckedMul<size_t>(s.BoxedRowBytes(), s.slots));
        s.tapRows.resize(static_cast<size_t>(s.rows.taps));
        s.column.resize(s.BoxedRowBytes());
        if (channels > 1) {
            s.widened.assign((static_cast<size_t>(s.boxedWidth) + 1) * 4, 0);
            s.pairWeights = PairWeights(s.columns, width);
            s.pairs = (s.columns.taps + 1) / 2;
        }
        s.between.resize(s.BoxedRowBytes());
        s.made.resize(static_cast<size_t>(width) * channels);
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory(msg::OutOfMemory);
    }
}

TResampler::~TResampler() = default;

int TResampler::Channels() const {
    return state_->channels;
}

uint8_t* TResampler::Row(int) noexcept {
    State& s = *state_;
    // Without a box the row goes straight where the vertical filter reads it.
    return s.sums.empty() && s.channels == s.lanes && !s.result.Empty() ? s.Slot(s.boxedDone)
                                                                        : s.input.data();
}

void TResampler::RowFilled(int y) noexcept {
    State& s = *state_;
    if (!s.result.Empty())
        s.Take(s.sums.empty() && s.channels == s.lanes ? s.Slot(s.boxedDone) : s.input.data(),
               y == s.sourceHeight - 1);
}

TBitmap TResampler::TakeResult() {
    return std::move(state_->result);
}

// One source row: summed into its box, or straight on when there is no box.
void TResampler::State::Take(const uint8_t* row, bool last) {
    if (sums.empty()) {
        if (channels != lanes) { // blue, green, red into four bytes a pixel
            uint8_t* out = Slot(boxedDone);
            for (size_t x = 0; x < static_cast<size_t>(sourceWidth); ++x)
                for (size_t k = 0; k < 3; ++k)
                    out[4 * x + k] = row[3 * x + k];
            row = out;
        }
        Boxed(row);
        return;
    }
    const size_t n = input.size();
    uint16_t* sum = sums.data();
    if (rowsInBox == 0)
        for (size_t i = 0; i < n; ++i)
            sum[i] = row[i];
    else
        for (size_t i = 0; i < n; ++i)
            sum[i] = static_cast<uint16_t>(sum[i] + row[i]);
    if (++rowsInBox < boxY && !last)
        return;
    // The box row is complete: average each box (the last column's and the
    // last row's boxes may be narrower).
    const int lastWidth = sourceWidth - (boxedWidth - 1) * boxX;
    const BoxAverager average = channels == 1   ? AveragerFor<1>(boxX)
                                : channels == 3 ? AveragerFor<3>(boxX)
                                                : AveragerFor<4>(boxX);
    average(sum, boxedWidth, boxX, lastWidth, rowsInBox, Slot(boxedDone));
    rowsInBox = 0;
    Boxed(Slot(boxedDone));
}

// One boxed row: kept for the vertical filter, which makes every result row
// whose last row this is.
void TResampler::State::Boxed(const uint8_t* row) {
    if (row != Slot(boxedDone))
        std::memcpy(Slot(boxedDone), row, BoxedRowBytes());
    ++boxedDone;
    while (nextResult < height &&
           rows.first[static_cast<size_t>(nextResult)] + rows.taps <= boxedDone)
        MakeRow(nextResult++);
}

void TResampler::State::MakeRow(int i) {
    const size_t n = BoxedRowBytes();
    const int first = rows.first[static_cast<size_t>(i)];
    for (int t = 0; t < rows.taps; ++t)
        tapRows[static_cast<size_t>(t)] = Slot(first + t);
    FilterColumns(tapRows.data(), &rows.weights[static_cast<size_t>(i) * rows.taps], rows.taps, n,
                  column.data());
    uint8_t* out = made.data();
    if (channels == 1) {
        uint8_t* mid = between.data();
        for (size_t x = 0; x < n; ++x)
            mid[x] = static_cast<uint8_t>(std::clamp(column[x] >> kWeightBits, 0, 255));
        FilterGreyRow(mid, columns, width, out);
    } else {
        int32_t* wide = widened.data();
        const int32_t* sum = column.data();
        for (size_t x = 0; x < n; ++x)
            wide[x] = std::clamp(sum[x] >> kWeightBits, 0, 255);
        FilterColourRow(wide, columns.first.data(), pairWeights.data(), pairs, width, channels,
                        out);
    }
    Store(i, out);
}

// A result row into the picture: grey widened, opacity no longer premultiplied.
void TResampler::State::Store(int i, const uint8_t* row) {
    uint8_t* out = result.ScanLine(i);
    const auto w = static_cast<size_t>(width);
    if (channels == 3) {
        std::memcpy(out, row, w * 3);
    } else if (channels == 1) {
        for (size_t x = 0; x < w; ++x)
            out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = row[x];
    } else {
        UnpremultiplyRow(row, out, width);
    }
}

void Resample(const TBitmap& source, TBitmap& target, int width, int height, ResizeFilter filter) {
    if (source.Empty()) {
        TBitmap blank;
        blank.SetPixelFormat(TPixelFormat::pf24bit);
        blank.SetSize(width, height);
        target = std::move(blank);
        return;
    }
    if (width == source.Width() && height == source.Height()) {
        // Every filter gives the same pixels back at the same size; a copy
        // also keeps the colours of translucent pixels exactly.
        TBitmap copy;
        copy.SetPixelFormat(source.HasAlpha() ? TPixelFormat::pf32bit : TPixelFormat::pf24bit);
        copy.SetHasAlpha(source.HasAlpha());
        copy.SetSizeUnfilled(width, height);
        const TSourceRows rows(source);
        for (int y = 0; y < height; ++y) {
            if (source.HasAlpha())
                std::memcpy(copy.ScanLine(y), source.ScanLine(y), static_cast<size_t>(width) * 4);
            else
                rows.ReadColours(y, copy.ScanLine(y));
        }
        target = std::move(copy);
        return;
    }
    const TSourceRows rows(source);
    TResampler resampler(filter, rows.Channels(), source.Width(), source.Height(), width, height);
    for (int y = 0; y < source.Height(); ++y) {
        rows.Read(y, resampler.Row(y));
        resampler.RowFilled(y);
    }
    target = resampler.TakeResult();
}

} // namespace vantile
