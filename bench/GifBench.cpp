// GIF LZW coding of a 12-megapixel frame of 256 colours, in both directions,
// on noise (the table fills and clears fastest) and on a picture-like frame
// (long strings). Throughput counts pixels: 1 byte each.
#include "formats/gif/LzwCoding.h"
#include "platform/Stream.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace vantile::GIFImage {
namespace {

// Builds a frame of byte-sized colour indices, either noise or slow bands, and times LZW packing
// and unpacking of it through a memory stream. Encoding also reports how far the frame shrank.
// Decoding packs the frame once before the loop, then rewinds and unpacks it into the same buffer.
constexpr int kWidth = 4000, kHeight = 3000;

enum class Content { Noise, Picture };

std::vector<uint8_t> MakeFrame(Content content) {
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight);
    uint32_t seed = 1;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            seed = seed * 1103515245 + 12345;
            // The generator advances for both kinds of content, but the picture uses just its
            // lowest bit here. The narrowing cast wraps the bands at 256: the last pixel, x = 3999
            // and y = 2999, has 249 + 249 = 498, stored as 242 or 243 depending on the noise bit.
            const uint32_t noise = seed >> 16;
            // Bands of slowly changing colour with a little dithering noise.
            pixels[static_cast<size_t>(y) * kWidth + x] = static_cast<uint8_t>(
                content == Content::Noise ? noise : x / 16 + y / 12 + (noise & 1));
        }
    return pixels;
}

std::vector<uint8_t> Encode(const std::vector<uint8_t>& pixels) {
    TMemoryStream stream;
    TLZWEncoder encoder;
    encoder.EncodePixels(stream, 8, 256, pixels.data(), false, kHeight, kWidth);
    return stream.Data();
}

void BM_LzwEncode(benchmark::State& state, Content content) {
    const std::vector<uint8_t> pixels = MakeFrame(content);
    TMemoryStream stream;
    for (auto _ : state) {
        stream.Clear();
        // A new encoder on each pass starts without a string table from the previous one, and its
        // construction is counted.
        TLZWEncoder encoder;
        encoder.EncodePixels(stream, 8, 256, pixels.data(), false, kHeight, kWidth);
        benchmark::DoNotOptimize(stream.Data().data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(pixels.size()));
    // Packed bytes per pixel byte: below 1 the frame shrank, above 1 it grew.
    state.counters["ratio"] =
        static_cast<double>(stream.Size()) / static_cast<double>(pixels.size());
}

void BM_LzwDecode(benchmark::State& state, Content content) {
    TMemoryStream stream(Encode(MakeFrame(content)));
    // Allocated once, so the timed loop measures decoding without the cost of a new output buffer.
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight);
    for (auto _ : state) {
        // The previous pass has moved the read position, so it must go back to the start of the
        // packed data.
        stream.SetPosition(0);
        DecodeLzw(stream, pixels, kWidth, kHeight, false, nullptr);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(pixels.size()));
}

BENCHMARK_CAPTURE(BM_LzwEncode, noise_12MP, Content::Noise)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LzwEncode, picture_12MP, Content::Picture)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LzwDecode, noise_12MP, Content::Noise)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LzwDecode, picture_12MP, Content::Picture)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vantile::GIFImage
