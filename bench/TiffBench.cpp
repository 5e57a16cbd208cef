// TIFF strip decoding and the sample converters on rows of a 4000-pixel-wide
// image.
#include "colour/SampleConverters.h"
#include "formats/shared/Decoders.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace vantile {
namespace {

// Times unpacking an LZW strip and converting single rows of samples to BGR, all on repeatable
// noise. No LZW encoder is used: a small packer writes the strip itself, sending each byte as its
// own code while keeping its code widths in step with the table a decoder would build. The
// converters share one template that takes the function to measure as an argument.
constexpr size_t kRowPixels = 4000;

std::vector<uint8_t> Noise(size_t n) {
    std::vector<uint8_t> bytes(n);
    uint32_t seed = 1;
    for (uint8_t& b : bytes) {
        seed = seed * 1103515245 + 12345;
        b = static_cast<uint8_t>(seed >> 16);
    }
    return bytes;
}

// A strip of literal codes only, as an LZW coder writes for noise: the table
// fills, the codes widen to 12 bits, and a clear code starts over.
std::vector<uint8_t> LiteralStrip(const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> out;
    uint64_t acc = 0;
    int bits = 0, width = 9;
    uint32_t next = 258;
    bool first = true;
    auto put = [&](uint32_t code) {
        // Codes are packed from the highest bit down. At most 7 bits wait from the previous code,
        // so 19 bits matter at the widest and older ones may fall off the top. The opening clear
        // code, 256 in 9 bits, emits byte 0x80 and leaves one zero bit waiting.
        acc = (acc << width) | code;
        bits += width;
        while (bits >= 8) {
            out.push_back(static_cast<uint8_t>(acc >> (bits - 8)));
            bits -= 8;
        }
    };
    put(256);
    for (uint8_t b : bytes) {
        put(b);
        // The first code after a clear has no predecessor to extend, so a decoder adds no table
        // entry for it and next stays at 258.
        if (first) {
            first = false;
            continue;
        }
        // TIFF widens one code early: 9 bits end when next reaches 511, not 512. That is after 254
        // literals, the first of which does not count. At 12 bits the width stays put.
        if (++next == (1u << width) - 1 && width < 12)
            ++width;
        if (next == 4094) {
            // The clear code still goes out in 12 bits, so the width may be reset only after it is
            // written. This happens after every 3837 literals.
            put(256);
            width = 9;
            next = 258;
            first = true;
        }
    }
    put(257);
    // Left-over bits move to the top of a last byte, with zeros filling the rest.
    if (bits > 0)
        out.push_back(static_cast<uint8_t>(acc << (8 - bits)));
    return out;
}

void BM_TiffLzwStrip(benchmark::State& state) {
    // Sixteen rows of three samples per pixel, 192000 bytes in all.
    const std::vector<uint8_t> plain = Noise(kRowPixels * 3 * 16);
    const std::vector<uint8_t> packed = LiteralStrip(plain);
    std::vector<uint8_t> out(plain.size());
    GraphicCompression::TTIFFLZW lzw;
    for (auto _ : state) {
        // A new span on each pass starts at the first packed byte, whatever became of the previous
        // one.
        std::span<const uint8_t> source(packed);
        benchmark::DoNotOptimize(lzw.Decode(source, out, static_cast<int32_t>(packed.size()),
                                            static_cast<int32_t>(out.size())));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(out.size()));
}
BENCHMARK(BM_TiffLzwStrip);

// Convert is a template argument, so the function is fixed at compile time and each converter gets
// its own benchmark. Samples sets the input length: 12000 bytes for three samples per pixel, 16000
// for four. The output buffer has four bytes per pixel in either case.
template <auto Convert, int Samples> void BM_ConvertRow(benchmark::State& state) {
    const std::vector<uint8_t> row = Noise(kRowPixels * Samples);
    std::vector<uint8_t> out(kRowPixels * 4);
    for (auto _ : state) {
        Convert(row, out, 8, static_cast<int>(row.size()));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kRowPixels));
}
// Name replaces the long template expression in the results.
BENCHMARK(BM_ConvertRow<GraphicReaders::RgbToBgr, 3>)->Name("BM_RgbToBgr");
BENCHMARK(BM_ConvertRow<GraphicReaders::CmykToBgr, 4>)->Name("BM_CmykToBgr");
BENCHMARK(BM_ConvertRow<GraphicReaders::LabToBgr, 3>)->Name("BM_LabToBgr");

} // namespace
} // namespace vantile
