// What colour management costs, in megapixels per second: a 12-megapixel photo
// converted to sRGB through its embedded RGB profile (the transform made for
// each photo, as a conversion does), CMYK inks made colours by the plain
// formula, and CIELab samples read as D50 Lab.
#include "colour/ColorProfile.h"
#include "image/Bitmap.h"

#include <benchmark/benchmark.h>

#include <lcms2.h>

#include <random>
#include <vector>

namespace vantile {
namespace {

// Times three routes to sRGB on random samples, reported as megapixels per second. The first
// builds a profile with lcms2, serialises it and has it parsed again in the timed loop before
// converting a whole bitmap in place. The other two convert one row over and over, as many times
// as the picture has rows, so they work on small buffers rather than a whole image.
constexpr int kWidth = 4032, kHeight = 3024;

std::vector<uint8_t> RandomBytes(size_t count) {
    std::vector<uint8_t> bytes(count);
    // The fixed seed gives the same samples on every run, so timings can be compared.
    std::mt19937 random(7);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(random());
    return bytes;
}

// The profile cameras most often embed besides sRGB: Adobe RGB (1998).
std::vector<uint8_t> AdobeRgbProfile() {
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsCIExyY d65;
    cmsWhitePointFromTemp(&d65, 6504);
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 563.0 / 256.0);
    // One curve serves all three channels. The profile keeps its own copy, so the curve is freed
    // once, right after the profile is made.
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&d65, &primaries, curves);
    cmsFreeToneCurve(gamma);
    cmsUInt32Number size = 0;
    // With a null buffer lcms2 just reports the size needed; the second call fills a vector of
    // that size.
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

void CountMegapixels(benchmark::State& state, double pixels) {
    // kIsRate divides the total by the elapsed time. One pass over 4032 x 3024 adds about 12.19
    // megapixels.
    state.counters["MP/s"] = benchmark::Counter(
        pixels * 1e-6 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ConvertToSrgb(benchmark::State& state) {
    const std::vector<uint8_t> bytes = AdobeRgbProfile();
    TBitmap stored(kWidth, kHeight, TPixelFormat::pf24bit);
    const std::vector<uint8_t> noise = RandomBytes(stored.Bits().size());
    std::copy(noise.begin(), noise.end(), stored.Bits().begin());
    for (auto _ : state) {
        // The conversion overwrites its input, so each pass needs a fresh copy of the stored
        // picture, made while the clock is stopped. Building the profile object comes after
        // ResumeTiming and is counted.
        state.PauseTiming();
        TBitmap image = stored;
        state.ResumeTiming();
        const TIccProfile profile(bytes);
        ConvertToSrgb(image, profile);
        benchmark::DoNotOptimize(image.Bits().data());
    }
    CountMegapixels(state, double{kWidth} * kHeight);
}
BENCHMARK(BM_ConvertToSrgb)->Unit(benchmark::kMillisecond);

void BM_PlainInks(benchmark::State& state) {
    const std::vector<uint8_t> cmyk = RandomBytes(size_t{kWidth} * 4);
    std::vector<uint8_t> bgr(size_t{kWidth} * 3);
    // Made before the loop, so its construction is not part of the measured time.
    const TInkConverter plain(nullptr);
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y)
            plain.Convert(cmyk, bgr);
        benchmark::DoNotOptimize(bgr.data());
    }
    CountMegapixels(state, double{kWidth} * kHeight);
}
BENCHMARK(BM_PlainInks)->Unit(benchmark::kMillisecond);

void BM_LabToSrgb(benchmark::State& state) {
    const std::vector<uint8_t> lab = RandomBytes(size_t{kWidth} * 3);
    std::vector<uint8_t> bgr(lab.size());
    for (auto _ : state) {
        // The same row is converted 3024 times, which makes one pass equal to a full picture in
        // the pixel count below.
        for (int y = 0; y < kHeight; ++y)
            LabToSrgb(lab.data(), bgr.data(), kWidth);
        benchmark::DoNotOptimize(bgr.data());
    }
    CountMegapixels(state, double{kWidth} * kHeight);
}
BENCHMARK(BM_LabToSrgb)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vantile
