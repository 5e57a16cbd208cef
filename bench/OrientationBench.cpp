// Turning a photo upright, in megapixels per second: a mirror and a half turn
// read along rows, the quarter turns read down columns.
#include "image/Bitmap.h"
#include "photo/Orientation.h"

#include <benchmark/benchmark.h>

#include <random>

namespace vantile {
namespace {

// Times turning a picture of seeded random pixels in place, for several orientation values given
// as benchmark arguments. One stored picture is made per run, and each pass turns its own copy.
TBitmap Noise(int w, int h) {
    TBitmap image(w, h, TPixelFormat::pf24bit);
    std::mt19937 random(5);
    for (uint8_t& b : image.Bits())
        b = static_cast<uint8_t>(random());
    return image;
}

void BM_ApplyOrientation(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    // The cast is unchecked, so a new Args row must use a number that the enum defines.
    const auto orientation = static_cast<TOrientation>(state.range(2));
    const TBitmap stored = Noise(w, h);
    for (auto _ : state) {
        // The turn changes the image itself, so without a fresh copy the next pass would start
        // from an already turned picture. Copying is kept off the clock.
        state.PauseTiming();
        TBitmap image = stored;
        state.ResumeTiming();
        ApplyOrientation(image, orientation);
        benchmark::DoNotOptimize(image.Bits().data());
    }
    // Converting w first makes the product a double. A quarter turn swaps the sides but leaves the
    // pixel count the same.
    state.counters["MP/s"] = benchmark::Counter(static_cast<double>(w) * h * 1e-6 *
                                                    static_cast<double>(state.iterations()),
                                                benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ApplyOrientation)
    ->ArgNames({"w", "h", "orientation"})
    ->Args({4032, 3024, 2})
    ->Args({4032, 3024, 3})
    ->Args({4032, 3024, 6})
    ->Args({4032, 3024, 8})
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vantile
