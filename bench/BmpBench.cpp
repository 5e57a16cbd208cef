// BMP load and save of a 12-megapixel image through a memory stream.
#include "image/Bitmap.h"
#include "platform/Stream.h"

#include <benchmark/benchmark.h>

namespace vantile {
namespace {

// Fills a bitmap with repeatable pseudo-random bytes, then times writing it to a memory stream and
// reading it back. The image, and for loading the packed stream too, is made before the clock
// starts. The timed loops reuse one stream, cleared before a save and rewound before a load.
constexpr int kWidth = 4000, kHeight = 3000;

TBitmap MakeImage(TPixelFormat format) {
    TBitmap image(kWidth, kHeight, format);
    uint32_t seed = 1;
    for (uint8_t& b : image.Bits()) {
        // Unsigned arithmetic wraps at 32 bits. Bits 16 to 23 are taken because the low bits of
        // such a generator repeat quickly: seed 1 gives 16838 after the shift, so the first byte
        // is 198.
        seed = seed * 1103515245 + 12345;
        b = static_cast<uint8_t>(seed >> 16);
    }
    return image;
}

void BM_BmpSave(benchmark::State& state, TPixelFormat format) {
    const TBitmap image = MakeImage(format);
    TMemoryStream stream;
    for (auto _ : state) {
        stream.Clear();
        image.SaveToStream(stream);
        benchmark::DoNotOptimize(stream.Data().data());
    }
    // The stream was cleared before the last save, so its size is that of one file.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(stream.Size()));
}

void BM_BmpLoad(benchmark::State& state, TPixelFormat format) {
    TMemoryStream stream;
    MakeImage(format).SaveToStream(stream);
    for (auto _ : state) {
        stream.SetPosition(0);
        TBitmap image;
        image.LoadFromStream(stream);
        benchmark::DoNotOptimize(image.Bits().data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(stream.Size()));
}

BENCHMARK_CAPTURE(BM_BmpLoad, 24bit_12MP, TPixelFormat::pf24bit)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BmpSave, 24bit_12MP, TPixelFormat::pf24bit)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BmpLoad, 8bit_12MP, TPixelFormat::pf8bit)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BmpSave, 8bit_12MP, TPixelFormat::pf8bit)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vantile
