// Targa run-length writing and reading, PCX encoding and TIFF writing of a
// 3-megapixel image of flat stretches and noise, through memory streams.
#include "formats/pcx/PcxWriter.h"
#include "formats/targa/TargaGraphic.h"
#include "formats/tiff/TiffWriter.h"
#include "image/Bitmap.h"
#include "image/Bmp.h"
#include "platform/ScriptedPrompts.h"
#include "platform/Stream.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

namespace vantile {
namespace {

using GraphicReaders::TTargaGraphic;

// Builds a picture in which runs of one colour alternate with noise, and times Targa, PCX and TIFF
// coding of it in memory. The Targa class serves as the source picture for all of these formats.
// Writers clear and refill one output stream, the Targa reader rewinds a stream packed beforehand,
// and the PCX encoder is fed a BMP file prepared before its loop. Speed is reported in pixels.
constexpr int kWidth = 2048, kHeight = 1536;

// Stretches of one colour, 1 to 64 pixels long, alternate at random with single
// pixels of noise.
TTargaGraphic MakeImage(TPixelFormat format) {
    TTargaGraphic image;
    image.SetPixelFormat(format);
    image.SetSize(kWidth, kHeight);
    // Gives 1, 3 or 4 for the formats registered below, and has to be read after the format is
    // set.
    const int bytesPerPixel = image.BitsPerPixel() / 8;
    std::mt19937 random(1);
    for (int y = 0; y < kHeight; ++y) {
        uint8_t* row = image.ScanLine(y);
        // The loop header leaves x alone because the inner loop advances it. A length is at least
        // 1, so the row always comes to an end.
        for (int x = 0; x < kWidth;) {
            const bool flat = random() % 2 == 0;
            // The minimum cuts a run off at the end of the row. About half the choices are flat,
            // but these average 32.5 pixels against 1, so some 97 percent of the pixels lie in
            // flat runs. The random draws do not depend on the pixel format, so runs fall in the
            // same places at every depth.
            const int length = std::min<int>(kWidth - x, flat ? 1 + random() % 64 : 1);
            const uint32_t color = static_cast<uint32_t>(random());
            for (int k = 0; k < length; ++k, ++x)
                for (int b = 0; b < bytesPerPixel; ++b)
                    row[x * bytesPerPixel + b] = static_cast<uint8_t>(color >> (8 * b));
        }
    }
    return image;
}

void BM_TargaEncodeRle(benchmark::State& state, TPixelFormat format) {
    const TTargaGraphic image = MakeImage(format);
    TMemoryStream stream;
    ScriptedPrompts prompts;
    for (auto _ : state) {
        stream.Clear();
        image.SaveTarga(stream, true, prompts);
        benchmark::DoNotOptimize(stream.Data().data());
    }
    // The 64-bit iteration count comes first, so the whole product is computed in 64 bits. One
    // pass counts 3145728 pixels.
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
    // Size of a single packed file, since the stream is cleared before each save. It shows whether
    // a change in speed came with a change in compression.
    state.counters["packed_bytes"] = static_cast<double>(stream.Size());
}

void BM_TargaDecodeRle(benchmark::State& state, TPixelFormat format) {
    TMemoryStream stream;
    ScriptedPrompts prompts;
    // The picture is temporary and is gone once packed; the timed loop needs just the stream.
    MakeImage(format).SaveTarga(stream, true, prompts);
    for (auto _ : state) {
        stream.SetPosition(0);
        // A new graphic on each pass makes the reader set up its pixels again, and that cost is
        // counted.
        TTargaGraphic image;
        image.LoadFromStream(stream);
        benchmark::DoNotOptimize(image.Bits().data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_PcxEncode(benchmark::State& state, TPixelFormat format) {
    TMemoryStream bitmapFile;
    // The PCX encoder reads a BMP file from a stream rather than a bitmap object, so the picture
    // is written in that form once, outside the timed loop.
    WriteBmp(MakeImage(format), bitmapFile);
    TMemoryStream pcx;
    for (auto _ : state) {
        pcx.Clear();
        benchmark::DoNotOptimize(PCX::BuildPcxImage(bitmapFile, pcx));
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_TiffWrite(benchmark::State& state, TPixelFormat format) {
    // Made once and passed to the writer on each pass, so the loop times the TIFF writing without
    // the cost of generating pixels.
    const TTargaGraphic image = MakeImage(format);
    TMemoryStream stream;
    for (auto _ : state) {
        stream.Clear();
        Bmp2Tiff::WriteTiffStream(stream, image);
        benchmark::DoNotOptimize(stream.Data().data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

BENCHMARK_CAPTURE(BM_TargaEncodeRle, 8bit, TPixelFormat::pf8bit)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TargaEncodeRle, 24bit, TPixelFormat::pf24bit)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TargaEncodeRle, 32bit, TPixelFormat::pf32bit)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TargaDecodeRle, 8bit, TPixelFormat::pf8bit)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TargaDecodeRle, 24bit, TPixelFormat::pf24bit)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TargaDecodeRle, 32bit, TPixelFormat::pf32bit)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PcxEncode, 8bit, TPixelFormat::pf8bit)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PcxEncode, 24bit, TPixelFormat::pf24bit)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TiffWrite, 24bit, TPixelFormat::pf24bit)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vantile
