// Stretch-drawing and the bilinear resize, in output megapixels per second.
#include "image/Bitmap.h"
#include "image/Canvas.h"
#include "resample/BilinearResize.h"

#include <benchmark/benchmark.h>

#include <random>

namespace vantile {
namespace {

TBitmap Noise(int w, int h, TPixelFormat format) {
    TBitmap image(w, h, format);
    std::mt19937 random(3);
    for (uint8_t& b : image.Bits())
        b = static_cast<uint8_t>(random());
    return image;
}

void ReportOutputPixels(benchmark::State& state, int w, int h) {
    state.counters["MP/s"] = benchmark::Counter(static_cast<double>(w) * h * 1e-6 *
                                                    static_cast<double>(state.iterations()),
                                                benchmark::Counter::kIsRate);
}

void BM_ResizeBilinear(benchmark::State& state) {
    const int sw = static_cast<int>(state.range(0)), sh = static_cast<int>(state.range(1));
    const int dw = static_cast<int>(state.range(2)), dh = static_cast<int>(state.range(3));
    const TBitmap source = Noise(sw, sh, TPixelFormat::pf24bit);
    for (auto _ : state) {
        TBitmap out;
        ResizeBilinear(source, out, dw, dh);
        benchmark::DoNotOptimize(out.Bits().data());
    }
    ReportOutputPixels(state, dw, dh);
}
BENCHMARK(BM_ResizeBilinear)
    ->Args({4000, 3000, 800, 600})
    ->Args({640, 480, 1024, 768})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_StretchDraw(benchmark::State& state, TPixelFormat from, TPixelFormat onto) {
    const int dw = static_cast<int>(state.range(0)), dh = static_cast<int>(state.range(1));
    const TBitmap source = Noise(4000, 3000, from);
    TBitmap target(dw, dh, onto);
    for (auto _ : state) {
        target.Canvas().StretchDraw(TRect{0, 0, dw, dh}, source);
        benchmark::DoNotOptimize(target.Bits().data());
    }
    ReportOutputPixels(state, dw, dh);
}
BENCHMARK_CAPTURE(BM_StretchDraw, nearest_24_to_device, TPixelFormat::pf24bit,
                  TPixelFormat::pfDevice)
    ->Args({400, 300})
    ->Args({1024, 768})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StretchDraw, nearest_8_to_device, TPixelFormat::pf8bit, TPixelFormat::pfDevice)
    ->Args({1024, 768})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StretchDraw, halftone_24_to_8, TPixelFormat::pf24bit, TPixelFormat::pf8bit)
    ->Args({400, 300})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StretchDraw, and_merge_1_to_24, TPixelFormat::pf1bit, TPixelFormat::pf24bit)
    ->Args({400, 300})
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vantile
