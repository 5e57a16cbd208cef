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

// The largest box the pre-reduction averages along one side, so that the sum
// of a box divides exactly through a 40-bit reciprocal.
constexpr int kMaxBox = 128;

double Sinc(double x) {
    if (x == 0)
        return 1;
    const double px = std::numbers::pi * x;
    return std::sin(px) / px;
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

// A reciprocal that divides any box sum (at most 255 x count) exactly, rounded.
uint64_t Reciprocal(uint32_t count) {
    return ((uint64_t{1} << 40) + count - 1) / count;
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
    std::vector<uint32_t> sums; // the source rows of the current box, summed
    int rowsInBox = 0;
    // The boxed rows the vertical filter still needs: boxed row r lives in
    // slot r % slots.
    std::vector<uint8_t> ring;
    int slots = 0;
    int boxedDone = 0;
    std::vector<int32_t> column;  // the vertical filter's sums
    std::vector<uint8_t> between; // one row filtered vertically, at the boxed width
    std::vector<uint8_t> made;    // one result row, before it goes into result
    int nextResult = 0;
    TBitmap result;

    size_t BoxedRowBytes() const { return static_cast<size_t>(boxedWidth) * channels; }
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
        s.column.resize(s.BoxedRowBytes());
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
    return s.sums.empty() && !s.result.Empty() ? s.Slot(s.boxedDone) : s.input.data();
}

void TResampler::RowFilled(int y) noexcept {
    State& s = *state_;
    if (!s.result.Empty())
        s.Take(s.sums.empty() ? s.Slot(s.boxedDone) : s.input.data(), y == s.sourceHeight - 1);
}

TBitmap TResampler::TakeResult() {
    return std::move(state_->result);
}

// One source row: summed into its box, or straight on when there is no box.
void TResampler::State::Take(const uint8_t* row, bool last) {
    if (sums.empty()) {
        Boxed(row);
        return;
    }
    const size_t n = input.size();
    for (size_t i = 0; i < n; ++i)
        sums[i] += row[i];
    if (++rowsInBox < boxY && !last)
        return;
    // The box row is complete: average each box (the last column's and the
    // last row's boxes may be narrower).
    const size_t c = static_cast<size_t>(channels);
    const int lastWidth = sourceWidth - (boxedWidth - 1) * boxX;
    const uint64_t full = Reciprocal(static_cast<uint32_t>(boxX * rowsInBox));
    const uint64_t edge = Reciprocal(static_cast<uint32_t>(lastWidth * rowsInBox));
    uint8_t* out = between.data();
    for (int j = 0; j < boxedWidth; ++j) {
        const int count = j == boxedWidth - 1 ? lastWidth : boxX;
        const uint64_t reciprocal = j == boxedWidth - 1 ? edge : full;
        const uint32_t* in = &sums[static_cast<size_t>(j) * boxX * c];
        const uint64_t half = static_cast<uint64_t>(count) * rowsInBox / 2;
        for (size_t k = 0; k < c; ++k) {
            uint64_t sum = half;
            for (int u = 0; u < count; ++u)
                sum += in[static_cast<size_t>(u) * c + k];
            out[static_cast<size_t>(j) * c + k] = static_cast<uint8_t>((sum * reciprocal) >> 40);
        }
    }
    std::fill(sums.begin(), sums.end(), 0u);
    rowsInBox = 0;
    Boxed(between.data());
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
    // Vertically, at the boxed width: whole rows at a time, which the compiler
    // turns into vector code.
    const size_t n = BoxedRowBytes();
    const int first = rows.first[static_cast<size_t>(i)];
    const int16_t* w = &rows.weights[static_cast<size_t>(i) * rows.taps];
    std::fill(column.begin(), column.end(), kHalf);
    int32_t* sum = column.data();
    for (int t = 0; t < rows.taps; ++t) {
        const int32_t weight = w[t];
        if (weight == 0)
            continue;
        const uint8_t* in = Slot(first + t);
        for (size_t x = 0; x < n; ++x)
            sum[x] += weight * in[x];
    }
    uint8_t* mid = between.data();
    for (size_t x = 0; x < n; ++x)
        mid[x] = static_cast<uint8_t>(std::clamp(sum[x] >> kWeightBits, 0, 255));
    // Then horizontally.
    const size_t c = static_cast<size_t>(channels);
    const auto taps = static_cast<size_t>(columns.taps);
    uint8_t* out = made.data();
    for (int d = 0; d < width; ++d) {
        const uint8_t* in = mid + static_cast<size_t>(columns.first[static_cast<size_t>(d)]) * c;
        const int16_t* cw = &columns.weights[static_cast<size_t>(d) * taps];
        int32_t a0 = 0, a1 = 0, a2 = 0, a3 = 0;
        for (size_t t = 0; t < taps; ++t) {
            const int32_t weight = cw[t];
            const uint8_t* p = in + t * c;
            a0 += weight * p[0];
            if (c > 1) {
                a1 += weight * p[1];
                a2 += weight * p[2];
            }
            if (c > 3)
                a3 += weight * p[3];
        }
        uint8_t* o = out + static_cast<size_t>(d) * c;
        o[0] = Clamped(a0);
        if (c > 1) {
            o[1] = Clamped(a1);
            o[2] = Clamped(a2);
        }
        if (c > 3)
            o[3] = Clamped(a3);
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
