// PNG and WebP decoding and encoding of real photos, to set beside the
// libraries' own tools on the same files (bench/library-formats.sh makes the
// files and runs both). The files come from VANTILE_FORMATS_BENCH_DIR: every
// *.png and *.webp there; without it the benchmarks are skipped.
#include "formats/png/PngImage.h"
#include "formats/webp/WebpImage.h"
#include "image/Bitmap.h"
#include "platform/Stream.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace vantile {
namespace {

// Collects the files with a given extension from a directory named by an environment variable, and
// times decoding or encoding all of them as one pass. Two templates hold the shared procedure, and
// thin wrappers choose the graphic class, the extension and the writer. File reading takes place
// before the timed loop, as does the decoding that prepares pictures for the encoders. Throughput
// is counted from the real picture sizes.
std::vector<std::filesystem::path> BenchFiles(const char* extension) {
    std::vector<std::filesystem::path> files;
    const char* dir = std::getenv("VANTILE_FORMATS_BENCH_DIR");
    // The null test must come first, since a path cannot be built from a null pointer. An unset
    // variable and a name that is no directory both give an empty list.
    if (dir == nullptr || !std::filesystem::is_directory(dir))
        return files;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().extension() == extension)
            files.push_back(entry.path());
    // Directory order is unspecified; sorting gives the same order of work on each run.
    std::sort(files.begin(), files.end());
    return files;
}

// Reads the whole file into memory, which keeps disk access out of the measured loops.
std::vector<uint8_t> Bytes(const std::filesystem::path& file) {
    TFileStream stream(file, FileMode::OpenRead);
    return ReadRemaining(stream);
}

template <typename Graphic> void BM_Decode(benchmark::State& state, const char* extension) {
    const auto files = BenchFiles(extension);
    if (files.empty()) {
        // SkipWithError does not leave the function, so the return must follow it before the timed
        // loop is reached.
        state.SkipWithError("set VANTILE_FORMATS_BENCH_DIR (bench/library-formats.sh)");
        return;
    }
    std::vector<std::vector<uint8_t>> contents;
    for (const auto& f : files)
        contents.push_back(Bytes(f));
    int64_t pixels = 0;
    for (auto _ : state)
        for (const auto& bytes : contents) {
            TSpanStream stream(bytes);
            Graphic image;
            image.LoadFromStream(stream);
            // Summed over all files and passes because the pictures may differ in size. Two photos
            // of 12 and 3 megapixels over 10 passes give 150 million pixels, so the counter must
            // not be multiplied by the iteration count again.
            pixels += int64_t{image.Width()} * image.Height();
        }
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(pixels) / 1e6, benchmark::Counter::kIsRate);
}

// The writer is passed as a callable taking a picture and a stream, so one loop serves both
// formats and their settings. The pictures are decoded up front into a vector of fixed size,
// filled by index.
template <typename Graphic, typename Write>
void BM_Encode(benchmark::State& state, const char* extension, Write write) {
    const auto files = BenchFiles(extension);
    if (files.empty()) {
        state.SkipWithError("set VANTILE_FORMATS_BENCH_DIR (bench/library-formats.sh)");
        return;
    }
    std::vector<Graphic> images(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        const auto bytes = Bytes(files[i]);
        TSpanStream stream(bytes);
        images[i].LoadFromStream(stream);
    }
    int64_t pixels = 0;
    for (auto _ : state)
        for (const auto& image : images) {
            // A new stream per picture starts empty, so the growth of its buffer is part of the
            // encoding time.
            TMemoryStream out;
            write(image, out);
            pixels += int64_t{image.Width()} * image.Height();
        }
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(pixels) / 1e6, benchmark::Counter::kIsRate);
}

void BM_PngDecode(benchmark::State& state) {
    BM_Decode<TPNGGraphic>(state, ".png");
}
void BM_PngEncode(benchmark::State& state) {
    BM_Encode<TPNGGraphic>(state, ".png",
                           [](const TBitmap& image, TStream& out) { WritePng(image, out, 6); });
}
void BM_WebpDecode(benchmark::State& state) {
    BM_Decode<TWebPGraphic>(state, ".webp");
}
void BM_WebpEncode(benchmark::State& state, bool lossless) {
    // The flag is captured by value. Both registered variants pass 90 and differ in this flag
    // alone.
    BM_Encode<TWebPGraphic>(state, ".webp", [lossless](const TBitmap& image, TStream& out) {
        WriteWebp(image, out, {90, lossless});
    });
}

BENCHMARK(BM_PngDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WebpDecode)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WebpEncode, q90, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WebpEncode, lossless, true)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vantile
