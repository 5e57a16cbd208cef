// Stretch-drawing, the bilinear resize and the resampler, in output megapixels per second.
#include "formats/jpeg/JpegImage.h"
#include "image/Bitmap.h"
#include "image/Canvas.h"
#include "platform/Stream.h"
#include "resample/BilinearResize.h"
#include "resample/Resampler.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>

namespace vantile {
namespace {

// Compares ways of scaling a bitmap: a bilinear resize given the whole picture or fed row by row,
// a resampler with selectable filter and channel count, and canvas stretch-drawing between pixel
// formats. A further group starts from a JPEG and compares decoding it whole before resizing with
// decoding its rows straight into a resizer through a small adapter. Inputs are generated before
// the timed loops, and sizes mostly come from the benchmark arguments.
TBitmap Noise(int w, int h, TPixelFormat format) {
    TBitmap image(w, h, format);
    std::mt19937 random(3);
    for (uint8_t& b : image.Bits())
        b = static_cast<uint8_t>(random());
    return image;
}

// Uses whatever size the caller passes: the resizing benchmarks give the target, so 800 x 600
// counts as 0.48 megapixels a pass, while the JPEG benchmark gives its 4000 x 3000 source.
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
        // The output starts empty on each pass, so allocating its pixels is counted as part of the
        // resize.
        TBitmap out;
        ResizeBilinear(source, out, dw, dh);
        benchmark::DoNotOptimize(out.Bits().data());
    }
    ReportOutputPixels(state, dw, dh);
}
// Args lists the source width and height, then the target's. UseRealTime bases the rate on elapsed
// time; the default, CPU time of the main thread, would leave out work done on other threads.
BENCHMARK(BM_ResizeBilinear)
    ->Args({4000, 3000, 800, 600})
    ->Args({640, 480, 1024, 768})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same resize fed one source row at a time, as the JPEG decoder feeds it.
void BM_StreamedResize(benchmark::State& state) {
    const int sw = static_cast<int>(state.range(0)), sh = static_cast<int>(state.range(1));
    const int dw = static_cast<int>(state.range(2)), dh = static_cast<int>(state.range(3));
    const TBitmap source = Noise(sw, sh, TPixelFormat::pf24bit);
    for (auto _ : state) {
        // A resizer handles one picture, so it is made anew for each pass and its set-up is timed.
        TStreamedResize resize(sw, sh, dw, dh);
        for (int y = 0; y < sh; ++y) {
            // The order per row is to ask for its buffer, fill it, then report it filled, from the
            // top down; the result is taken after the last row. The copy covers the 3 * 4000 =
            // 12000 pixel bytes and is part of the measured time.
            std::memcpy(resize.Row(y), source.ScanLine(y), 3 * static_cast<size_t>(sw));
            resize.RowFilled(y);
        }
        TBitmap out = resize.TakeResult();
        benchmark::DoNotOptimize(out.Bits().data());
    }
    ReportOutputPixels(state, dw, dh);
}
BENCHMARK(BM_StreamedResize)
    ->Args({4000, 3000, 800, 600})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The resampler, per filter, on a whole picture: a 12-megapixel photo to
// 800 x 600 (5 times smaller: a box of 2 then the filter), 1600 x 1200 (2.5
// times, the filter alone) and an enlargement; in output megapixels per second.
// Grey (1 channel) and translucent (4) pictures too.
void BM_Resample(benchmark::State& state) {
    const auto filter = static_cast<ResizeFilter>(state.range(0));
    const int sw = static_cast<int>(state.range(1)), sh = static_cast<int>(state.range(2));
    const int dw = static_cast<int>(state.range(3)), dh = static_cast<int>(state.range(4));
    const int channels = static_cast<int>(state.range(5));
    // Three channels use this 24-bit picture as it is. Four channels get 32 bits with random alpha
    // values, marked as alpha below. For one channel the picture is replaced by an 8-bit one.
    TBitmap source = Noise(sw, sh, channels == 4 ? TPixelFormat::pf32bit : TPixelFormat::pf24bit);
    if (channels == 4)
        source.SetHasAlpha(true);
    if (channels == 1) {
        source = Noise(sw, sh, TPixelFormat::pf8bit);
        std::vector<TRGB> greys(256);
        // Entry i is the grey (i, i, i), so an index is also its grey level: index 128 shows as
        // 128, 128, 128.
        for (int i = 0; i < 256; ++i)
            greys[static_cast<size_t>(i)] = TRGB{uint8_t(i), uint8_t(i), uint8_t(i)};
        source.SetPalette(greys);
    }
    // The arguments show the filter as a bare number, so the label adds its name and the channel
    // count.
    state.SetLabel(std::string(FilterName(filter)) + ", " + std::to_string(channels) + " ch");
    for (auto _ : state) {
        TBitmap out;
        Resample(source, out, dw, dh, filter);
        benchmark::DoNotOptimize(out.Bits().data());
    }
    ReportOutputPixels(state, dw, dh);
}
BENCHMARK(BM_Resample)
    ->ArgNames({"filter", "sw", "sh", "w", "h", "ch"})
    ->Args({0, 4000, 3000, 800, 600, 3})
    ->Args({1, 4000, 3000, 800, 600, 3})
    ->Args({0, 4000, 3000, 1600, 1200, 3})
    ->Args({1, 4000, 3000, 1600, 1200, 3})
    ->Args({0, 640, 480, 1024, 768, 3})
    ->Args({1, 640, 480, 1024, 768, 3})
    ->Args({0, 4000, 3000, 800, 600, 1})
    ->Args({0, 4000, 3000, 800, 600, 4})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A 12-megapixel photo-like JPEG to 800 x 600: decoded whole then resized, or
// decoded row by row into the resize; in source megapixels per second.
std::vector<uint8_t> PhotoJpeg(int w, int h) {
    TBitmap image(w, h, TPixelFormat::pf24bit);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = image.ScanLine(y) + 3 * static_cast<size_t>(x);
            // Blue rises from left to right and green from top to bottom, from 0 to 254: at x =
            // 3999, 3999 * 255 / 4000 is 254.
            p[0] = static_cast<uint8_t>(x * 255 / w);
            p[1] = static_cast<uint8_t>(y * 255 / h);
            // Red is constant within 16-pixel squares and jumps between them, which gives the
            // encoder hard edges. The cast wraps: squares 20 and 10 give 30 * 9 = 270, stored as
            // 14.
            p[2] = static_cast<uint8_t>(((x / 16) ^ (y / 16)) * 9);
        }
    TJPEGImage jpeg;
    jpeg.Assign(image);
    TMemoryStream out;
    jpeg.SaveToStream(out);
    return out.Data();
}

// Connects the JPEG decoder to a resizer: the decoder writes its rows directly into the buffers
// the resizer hands out, so no picture is held in between. Any class with Row and RowFilled fits,
// which lets the streamed resize and the resampler share it. The resizer is held by reference and
// must outlive the adapter.
template <class Resize> class ResizeRows : public TJpegRowSink {
public:
    explicit ResizeRows(Resize& r) : resize(r) {}
    // The size is ignored because the resizer was given its dimensions when it was constructed.
    void Begin(int, int) override {}
    uint8_t* Row(int y) noexcept override { return resize.Row(y); }
    void Filled(int y) noexcept override { resize.RowFilled(y); }
    Resize& resize;
};

// rows: 0 decoded whole then the classic resize, 1 row by row into the classic
// resize, 2 row by row into the Lanczos resampler.
void BM_JpegTo800x600(benchmark::State& state) {
    const int64_t rows = state.range(0);
    const int w = 4000, h = 3000;
    const std::vector<uint8_t> bytes = PhotoJpeg(w, h);
    for (auto _ : state) {
        // Decoding is part of what is compared, so each pass loads the JPEG again from the bytes
        // encoded before the loop.
        TJPEGImage jpeg;
        TMemoryStream in(bytes);
        jpeg.LoadFromStream(in);
        TBitmap out;
        if (rows == 1) {
            TStreamedResize resize(w, h, 800, 600);
            // The template argument is deduced from the resizer. The sink is declared after it and
            // so is destroyed first, which keeps its reference valid.
            ResizeRows sink(resize);
            jpeg.DecodeRows(sink);
            out = resize.TakeResult();
        } else if (rows == 2) {
            TResampler resize(ResizeFilter::Lanczos3, 3, w, h, 800, 600);
            ResizeRows sink(resize);
            jpeg.DecodeRows(sink);
            // Taken after DecodeRows has returned, when the rows have been delivered.
            out = resize.TakeResult();
        } else {
            // Any value other than 1 or 2 ends up here, and the whole decoded bitmap exists before
            // resizing starts.
            ResizeBilinear(jpeg.TakeBitmap(), out, 800, 600);
        }
        benchmark::DoNotOptimize(out.Bits().data());
    }
    ReportOutputPixels(state, w, h);
}
BENCHMARK(BM_JpegTo800x600)
    ->ArgName("rows")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_StretchDraw(benchmark::State& state, TPixelFormat from, TPixelFormat onto) {
    const int dw = static_cast<int>(state.range(0)), dh = static_cast<int>(state.range(1));
    const TBitmap source = Noise(4000, 3000, from);
    // Made once and drawn over on each pass, so its allocation is not timed.
    TBitmap target(dw, dh, onto);
    for (auto _ : state) {
        target.Canvas().StretchDraw(TRect{0, 0, dw, dh}, source);
        benchmark::DoNotOptimize(target.Bits().data());
    }
    ReportOutputPixels(state, dw, dh);
}
// The capture fixes the two pixel formats, while Args gives the target size. Unlike the other
// groups above, the stretch-drawing runs do not set UseRealTime and are rated by CPU time.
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
