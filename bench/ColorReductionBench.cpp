// Colour reduction on a 12-megapixel photo-like image: building the octree
// palette (first pass) and mapping with the fast lookup and Burkes diffusion
// (second pass), in megapixels per second.
#include "formats/gif/reduce/ColorReduction.h"
#include "image/Bitmap.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vantile {
namespace {

using namespace GIFImage;

// Measures the two stages of reducing a 24-bit picture to 256 colours, first apart and then
// together. Two synthetic pictures, one shaded and one pure noise, are built once and shared; the
// benchmarks copy them before timing. The octree benchmark times palette building, the Burkes
// benchmark makes its palette beforehand and times the mapping, and the last one runs the whole
// reduction through a single call.
constexpr int kWidth = 4000, kHeight = 3000;

// Smooth shading at a few scales, a sharp-edged band and sensor-like noise.
const TBitmap& Photo() {
    // A static local is filled on the first call and kept. The library may call a benchmark
    // function several times while it settles the iteration count, and later calls get the
    // finished picture.
    static const TBitmap photo = [] {
        TBitmap image(kWidth, kHeight, TPixelFormat::pf24bit);
        uint32_t seed = 1;
        for (int y = 0; y < kHeight; ++y) {
            uint8_t* p = image.ScanLine(y);
            for (int x = 0; x < kWidth; ++x, p += 3) {
                seed = seed * 1103515245u + 12345u;
                // Two separate 3-bit fields add up to 0 to 14, so subtracting 7 gives noise from
                // -7 to 7, centred on zero with small values the most frequent.
                const int noise =
                    static_cast<int>((seed >> 16) & 7) + static_cast<int>((seed >> 20) & 7) - 7;
                const double u = x / 350.0, v = y / 270.0;
                const double light = 0.6 + 0.4 * std::sin(u * 0.3 + v * 0.2);
                double r = 120 + 100 * std::sin(u + 0.7 * std::sin(v)) * light;
                double g = 110 + 80 * std::sin(v * 1.3 + 0.5 * std::cos(u * 0.8));
                double b = 140 + 90 * std::cos((u + v) * 0.6) * light;
                // Below row 2000, one 40-pixel block in seven along the diagonals turns red. At y
                // = 2001, y / 40 is 50, so the first such block starts at x = 240, where 6 + 50 is
                // divisible by 7.
                if (y > kHeight * 2 / 3 && (x / 40 + y / 40) % 7 == 0) {
                    r = 240;
                    g *= 0.5;
                }
                // Pixels are stored blue first. Clamping comes before the narrowing cast, so a
                // value pushed past 0 or 255 would saturate rather than wrap to the opposite end.
                p[2] = static_cast<uint8_t>(std::clamp(static_cast<int>(r) + noise, 0, 255));
                p[1] = static_cast<uint8_t>(std::clamp(static_cast<int>(g) + noise, 0, 255));
                p[0] = static_cast<uint8_t>(std::clamp(static_cast<int>(b) - noise, 0, 255));
            }
        }
        return image;
    }();
    return photo;
}

// Every pixel an independent random colour: the most merging an image can ask for.
const TBitmap& Noise() {
    static const TBitmap noise = [] {
        TBitmap image(kWidth, kHeight, TPixelFormat::pf24bit);
        uint64_t seed = 7;
        for (uint8_t& byte : image.Bits()) {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            // The top byte is used because the high bits of this kind of generator have the
            // longest periods.
            byte = static_cast<uint8_t>(seed >> 56);
        }
        return image;
    }();
    return noise;
}

void ReportMegapixels(benchmark::State& state) {
    state.counters["MP/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kWidth * kHeight / 1e6,
                           benchmark::Counter::kIsRate);
}

void BM_OctreePalette(benchmark::State& state, const TBitmap& (*source)()) {
    // The picture function runs here, outside the timed loop, and the copy keeps the shared
    // picture out of the reader's hands.
    TBitmap image = source();
    TDIBReader rows(image, TPixelFormat::pf24bit);
    for (auto _ : state) {
        auto palette = MakeOctreePalette(rows, 256, 8, false);
        benchmark::DoNotOptimize(palette.data());
    }
    ReportMegapixels(state);
}

void BM_BurkesMapping(benchmark::State& state) {
    TBitmap image = Photo();
    TDIBReader rows(image, TPixelFormat::pf24bit);
    const std::vector<TRGB> palette = MakeOctreePalette(rows, 256, 8, false);
    std::vector<uint8_t> indices(static_cast<size_t>(kWidth) * kHeight);
    for (auto _ : state) {
        // The lookup and the ditherer are made anew on each pass, so their set-up is counted and
        // no diffused error carries over from the previous pass.
        TFastColorLookup lookup(palette);
        TBurkesDitherer burkes(kWidth, lookup);
        for (int y = 0; y < kHeight; ++y) {
            // One index byte is written per pixel, row y starting at y * 4000. StartNextRow must
            // follow each row before the next is dithered.
            burkes.DitherRow(rows.RowPointer(y), indices.data() + static_cast<size_t>(y) * kWidth);
            burkes.StartNextRow();
        }
        benchmark::DoNotOptimize(indices.data());
    }
    ReportMegapixels(state);
}

void BM_BuildIndexedImage(benchmark::State& state) {
    TBitmap image = Photo();
    for (auto _ : state) {
        TBitmap result =
            BuildIndexedImage(image, ReductionMethod::ReduceOctree, DitherKind::DitherBurkes, 8);
        benchmark::DoNotOptimize(result.Bits().data());
    }
    ReportMegapixels(state);
}

BENCHMARK_CAPTURE(BM_OctreePalette, Photo12MP, Photo)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_OctreePalette, Noise12MP, Noise)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BurkesMapping)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BuildIndexedImage)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
} // namespace vantile
