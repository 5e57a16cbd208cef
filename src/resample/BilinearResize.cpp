#include "resample/BilinearResize.h"

#include "image/Bitmap.h"
#include "platform/CheckedMath.h"
#include "platform/Errors.h"
#include "resample/SourceRows.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace vantile::RedimInterBilin1 {

namespace {

// The source as rows of blue, green, red triples, top row first. Packed
// formats widen by shifting (a 5-bit 31 becomes 248), not by replication, and a
// 1-bit image is black and white whatever its palette says.
std::vector<uint8_t> SourceGrid(const TBitmap& image) {
    const int w = image.Width(), h = image.Height();
    std::vector<uint8_t> grid(CheckedMul<size_t>(CheckedMul<size_t>(w, h), 3));
    std::array<TRGB, 256> palette{};
    std::copy(image.Palette().begin(), image.Palette().end(), palette.begin());
    TPixelFormat format = image.PixelFormat();
    if (format == TPixelFormat::pfCustom)
        format = image.BitsPerPixel() == 32 ? TPixelFormat::pf32bit : TPixelFormat::pf15bit;
    for (int y = 0; y < h; ++y) {
        const uint8_t* in = image.ScanLine(y);
        uint8_t* out = &grid[static_cast<size_t>(y) * w * 3];
        auto put = [&](int x, uint8_t b, uint8_t g, uint8_t r) {
            out[3 * x] = b;
            out[3 * x + 1] = g;
            out[3 * x + 2] = r;
        };
        switch (format) {
        case TPixelFormat::pf1bit:
            for (int x = 0; x < w; ++x) {
                const uint8_t v = ((in[x >> 3] >> (7 - (x & 7))) & 1) ? 255 : 0;
                put(x, v, v, v);
            }
            break;
        case TPixelFormat::pf4bit:
        case TPixelFormat::pf8bit:
            for (int x = 0; x < w; ++x) {
                const uint8_t index = format == TPixelFormat::pf8bit ? in[x]
                                      : (x & 1)                      ? (in[x >> 1] & 0x0F)
                                                                     : (in[x >> 1] >> 4);
                const TRGB c = palette[index];
                put(x, c.b, c.g, c.r);
            }
            break;
        case TPixelFormat::pf15bit:
        case TPixelFormat::pf16bit:
            for (int x = 0; x < w; ++x) {
                const unsigned v = in[2 * x] | (in[2 * x + 1] << 8);
                if (format == TPixelFormat::pf15bit)
                    put(x, static_cast<uint8_t>((v & 31) << 3),
                        static_cast<uint8_t>(((v >> 5) & 31) << 3),
                        static_cast<uint8_t>(((v >> 10) & 31) << 3));
                else
                    put(x, static_cast<uint8_t>((v & 31) << 3),
                        static_cast<uint8_t>(((v >> 5) & 63) << 2),
                        static_cast<uint8_t>(((v >> 11) & 31) << 3));
            }
            break;
        case TPixelFormat::pf32bit:
            for (int x = 0; x < w; ++x)
                put(x, in[4 * x], in[4 * x + 1], in[4 * x + 2]);
            break;
        default: // 24-bit and device-dependent share one layout
            std::memcpy(out, in, static_cast<size_t>(w) * 3);
            break;
        }
    }
    return grid;
}

// Where one destination column (or row) samples the source.
struct Sample {
    int whole;       // floor of the clamped position
    double fraction; // position - whole, 0 on a source pixel
};

std::vector<Sample> Samples(int sourceSize, int destinationSize) {
    const double step = static_cast<double>(sourceSize) / destinationSize;
    std::vector<Sample> samples(static_cast<size_t>(destinationSize));
    for (int d = 0; d < destinationSize; ++d) {
        double p = d * step - 0.5;
        p = std::clamp(p, 0.0, static_cast<double>(sourceSize - 1));
        const double whole = std::floor(p);
        samples[static_cast<size_t>(d)] = {static_cast<int>(whole), p - whole};
    }
    return samples;
}

struct Job {
    std::vector<const uint8_t*> sourceRows; // top row first, three bytes a pixel
    const std::vector<Sample>* columns;
    const std::vector<Sample>* rows;
    // Columns share few distinct fractions (one when the scale is a whole
    // ratio), so each row computes its weights once per distinct fraction.
    std::vector<double> fractions;
    std::vector<uint32_t> fractionOf; // per column, an index into fractions
    TBitmap* target;
};

// The neighbours' weights for one sample point; kind says which neighbours count.
struct Weights {
    enum Kind : uint8_t { Exact, Vertical, Horizontal, Four } kind;
    double w00, w10, w01, w11, sum;
};

Weights WeightsFor(double fx, double fy) {
    Weights w{};
    if (fx == 0 && fy == 0) {
        w.kind = Weights::Exact;
    } else if (fx == 0) {
        w.kind = Weights::Vertical;
        w.w00 = 1 / fy;
        w.w01 = 1 / (1 - fy);
        w.sum = w.w00 + w.w01;
    } else if (fy == 0) {
        w.kind = Weights::Horizontal;
        w.w00 = 1 / fx;
        w.w10 = 1 / (1 - fx);
        w.sum = w.w00 + w.w10;
    } else {
        w.kind = Weights::Four;
        const double gx = 1 - fx, gy = 1 - fy;
        w.w00 = 1 / std::sqrt(fx * fx + fy * fy);
        w.w10 = 1 / std::sqrt(gx * gx + fy * fy);
        w.w01 = 1 / std::sqrt(fx * fx + gy * gy);
        w.w11 = 1 / std::sqrt(gx * gx + gy * gy);
        w.sum = w.w00 + w.w10 + w.w01 + w.w11;
    }
    return w;
}

// One output row from the source rows around its sample point (row1 is row0
// when the point falls on a source row). Channels is 3 (blue, green, red) or 4
// (premultiplied, with the opacity last).
template <int Channels>
void InterpolateRow(const Job& job, double fy, const uint8_t* row0, const uint8_t* row1,
                    std::vector<Weights>& weights, uint8_t* out) {
    constexpr size_t C = Channels;
    const auto& columns = *job.columns;
    for (size_t f = 0; f < weights.size(); ++f)
        weights[f] = WeightsFor(job.fractions[f], fy);
    for (size_t l = 0; l < columns.size(); ++l, out += C) {
        const size_t x = C * static_cast<size_t>(columns[l].whole);
        const Weights& w = weights[job.fractionOf[l]];
        const uint8_t* p00 = row0 + x;
        switch (w.kind) {
        case Weights::Exact:
            for (size_t k = 0; k < C; ++k)
                out[k] = p00[k];
            break;
        case Weights::Vertical: {
            const uint8_t* p01 = row1 + x;
            for (size_t k = 0; k < C; ++k)
                out[k] = static_cast<uint8_t>((p00[k] * w.w00 + p01[k] * w.w01) / w.sum);
            break;
        }
        case Weights::Horizontal: {
            const uint8_t* p10 = p00 + C;
            for (size_t k = 0; k < C; ++k)
                out[k] = static_cast<uint8_t>((p00[k] * w.w00 + p10[k] * w.w10) / w.sum);
            break;
        }
        case Weights::Four: {
            const uint8_t* p10 = p00 + C;
            const uint8_t* p01 = row1 + x;
            const uint8_t* p11 = p01 + C;
            for (size_t k = 0; k < C; ++k)
                out[k] = static_cast<uint8_t>(
                    (p00[k] * w.w00 + p10[k] * w.w10 + p01[k] * w.w01 + p11[k] * w.w11) / w.sum);
            break;
        }
        }
    }
}

template <int Channels> void InterpolateRows(const Job& job, int firstRow, int endRow) {
    std::vector<Weights> weights(job.fractions.size());
    for (int i = firstRow; i < endRow; ++i) {
        const Sample sy = (*job.rows)[static_cast<size_t>(i)];
        const uint8_t* row0 = job.sourceRows[static_cast<size_t>(sy.whole)];
        const uint8_t* row1 =
            sy.fraction != 0 ? job.sourceRows[static_cast<size_t>(sy.whole) + 1] : row0;
        InterpolateRow<Channels>(job, sy.fraction, row0, row1, weights, job.target->ScanLine(i));
    }
}

// Columns share few distinct fractions; each gets one index.
void IndexFractions(Job& job) {
    std::map<double, uint32_t> distinct;
    for (const Sample& c : *job.columns) {
        const auto [it, added] =
            distinct.emplace(c.fraction, static_cast<uint32_t>(job.fractions.size()));
        if (added)
            job.fractions.push_back(c.fraction);
        job.fractionOf.push_back(it->second);
    }
}

// An image with opacity is interpolated premultiplied, so that the colour of a
// transparent pixel (often black, or anything) does not bleed into its
// visible neighbours.
std::vector<uint8_t> PremultipliedGrid(const TBitmap& image) {
    const int w = image.Width(), h = image.Height();
    std::vector<uint8_t> grid(CheckedMul<size_t>(CheckedMul<size_t>(w, h), 4));
    const TSourceRows rows(image);
    for (int y = 0; y < h; ++y)
        rows.Read(y, &grid[static_cast<size_t>(y) * w * 4]);
    return grid;
}

void Unpremultiply(TBitmap& image) {
    for (int y = 0; y < image.Height(); ++y)
        UnpremultiplyRow(image.ScanLine(y), image.ScanLine(y), image.Width());
}

} // namespace

void ResizeBilinear(TBitmap& bitmap, int width, int height) {
    ResizeBilinear(bitmap, bitmap, width, height);
}

void ResizeBilinear(const TBitmap& bitmap, TBitmap& target, int width, int height,
                    unsigned threads) {
    if (width < 0 || height < 0)
        ThrowRangeError();
    const bool alpha = bitmap.HasAlpha();
    TBitmap result;
    result.SetPixelFormat(alpha ? TPixelFormat::pf32bit : TPixelFormat::pf24bit);
    result.SetHasAlpha(alpha);
    // Every pixel is interpolated; only an empty source leaves the white of a new image.
    if (bitmap.Empty())
        result.SetSize(width, height);
    else
        result.SetSizeUnfilled(width, height);
    if (!result.Empty() && !bitmap.Empty()) {
        // A 24-bit source is read in place; any other is widened into a grid first.
        std::vector<uint8_t> grid;
        Job job{};
        job.target = &result;
        const bool inPlace =
            !alpha && bitmap.BitsPerPixel() == 24 && bitmap.PixelFormat() != TPixelFormat::pfCustom;
        const size_t channels = alpha ? 4 : 3;
        try {
            if (alpha)
                grid = PremultipliedGrid(bitmap);
            else if (!inPlace)
                grid = SourceGrid(bitmap);
            job.sourceRows.resize(static_cast<size_t>(bitmap.Height()));
        } catch (const std::bad_alloc&) {
            throw EOutOfMemory(msg::OutOfMemory);
        }
        for (int y = 0; y < bitmap.Height(); ++y)
            job.sourceRows[static_cast<size_t>(y)] =
                inPlace ? bitmap.ScanLine(y)
                        : &grid[static_cast<size_t>(y) * bitmap.Width() * channels];
        const auto columns = Samples(bitmap.Width(), width);
        const auto rows = Samples(bitmap.Height(), height);
        job.columns = &columns;
        job.rows = &rows;
        IndexFractions(job);
        // Rows are independent, so splitting them over threads gives the same bytes.
        const int64_t work = int64_t{width} * height;
        if (threads == 0)
            threads =
                work < 256 * 256 ? 1u : std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
        const auto interpolate = alpha ? InterpolateRows<4> : InterpolateRows<3>;
        std::vector<std::thread> pool;
        const int per = (height + static_cast<int>(threads) - 1) / static_cast<int>(threads);
        for (unsigned t = 1; t < threads; ++t) {
            const int first = static_cast<int>(t) * per;
            const int end = std::min(height, first + per);
            if (first >= end)
                continue;
            try {
                pool.emplace_back(interpolate, std::cref(job), first, end);
            } catch (const std::system_error&) {
                interpolate(job, first, end); // no thread to be had: same rows, here
            }
        }
        interpolate(job, 0, std::min(height, per));
        for (auto& thread : pool)
            thread.join();
        if (alpha)
            Unpremultiply(result);
    }
    target = std::move(result);
}

struct TStreamedResize::State {
    int sourceWidth = 0, sourceHeight = 0;
    std::vector<Sample> columns, rows;
    Job job{};
    std::vector<Weights> weights;
    // Source rows y and y - 1 live in slot y % 2: an output row needs at most
    // two neighbouring rows, and every one that needs no later row is made as
    // soon as a row comes in.
    std::array<std::vector<uint8_t>, 2> slots;
    int nextOutput = 0;
    TBitmap result;
};

TStreamedResize::TStreamedResize(int sourceWidth, int sourceHeight, int width, int height)
    : state_(std::make_unique<State>()) {
    if (width < 0 || height < 0 || sourceWidth <= 0 || sourceHeight <= 0)
        ThrowRangeError();
    State& s = *state_;
    s.sourceWidth = sourceWidth;
    s.sourceHeight = sourceHeight;
    s.result.SetPixelFormat(TPixelFormat::pf24bit);
    s.result.SetSizeUnfilled(width, height);
    for (auto& slot : s.slots)
        slot.resize(CheckedMul<size_t>(sourceWidth, 3));
    if (s.result.Empty())
        return;
    s.columns = Samples(sourceWidth, width);
    s.rows = Samples(sourceHeight, height);
    s.job.columns = &s.columns;
    s.job.rows = &s.rows;
    s.job.target = &s.result;
    IndexFractions(s.job);
    s.weights.resize(s.job.fractions.size());
}

TStreamedResize::~TStreamedResize() = default;

uint8_t* TStreamedResize::Row(int y) noexcept {
    return state_->slots[static_cast<size_t>(y) % 2].data();
}

void TStreamedResize::RowFilled(int y) noexcept {
    State& s = *state_;
    const int height = s.result.Height();
    for (; s.nextOutput < height; ++s.nextOutput) {
        const Sample sy = s.rows[static_cast<size_t>(s.nextOutput)];
        const bool two = sy.fraction != 0;
        if (sy.whole + (two ? 1 : 0) > y)
            return;
        const uint8_t* row0 = s.slots[static_cast<size_t>(sy.whole) % 2].data();
        const uint8_t* row1 = two ? s.slots[static_cast<size_t>(sy.whole + 1) % 2].data() : row0;
        InterpolateRow<3>(s.job, sy.fraction, row0, row1, s.weights,
                          s.result.ScanLine(s.nextOutput));
    }
}

TBitmap TStreamedResize::TakeResult() {
    return std::move(state_->result);
}

} // namespace vantile::RedimInterBilin1
