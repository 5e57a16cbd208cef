#include "colour/SampleConverters.h"

#include "colour/ColorProfile.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace vantile::GraphicReaders {

namespace {

// Bytes of one sample, or 0 for a sample size the converters do not handle.
size_t SampleBytes(int bitsPerSample) {
    return bitsPerSample == 8 ? 1 : bitsPerSample == 16 ? 2 : 0;
}

// The pixels of sampleCount samples whose samples lie in a source of
// sourceBytes and whose bytes fit in a destination of destinationBytes.
size_t PixelsThatFit(int sampleCount, size_t channels, size_t sourceBytes,
                     size_t sourceBytesPerPixel, size_t destinationBytes,
                     size_t destinationBytesPerPixel) {
    const size_t pixels = static_cast<size_t>(std::max(sampleCount, 0)) / channels;
    return std::min(
        {pixels, sourceBytes / sourceBytesPerPixel, destinationBytes / destinationBytesPerPixel});
}

// The kept byte of a sample: the byte itself, or the high-order byte of a
// little-endian word.
uint8_t High(const uint8_t* sample, size_t sampleBytes) {
    return sample[sampleBytes - 1];
}

// A little-endian 16-bit sample, or an 8-bit one.
int32_t Sample(const uint8_t* sample, size_t sampleBytes) {
    return sampleBytes == 1 ? sample[0] : sample[0] | (sample[1] << 8);
}

// a x b / c rounded to the nearest integer, halves away from zero (all values
// here are non-negative).
int64_t MulDiv(int64_t a, int64_t b, int64_t c) {
    return (2 * a * b + c) / (2 * c);
}

uint8_t ClampByte(int64_t v) {
    return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255));
}

// One colour channel from an ink and the black: 8-bit samples directly,
// 16-bit ones reduced to 8 bits after the black is added.
uint8_t InkToChannel(int32_t ink, int32_t black, size_t sampleBytes) {
    if (sampleBytes == 1)
        return ClampByte(255 - (ink - MulDiv(ink, black, 255) + black));
    return ClampByte(255 - ((ink - MulDiv(ink, black, 65535) + black) >> 8));
}

// L*, a* and b* with the signed a* and b* these files store, in the ICC
// encoding LittleCMS reads (a* and b* offset by 128), then to sRGB.
void LabSamplesToBgr(const uint8_t* lightness, const uint8_t* a, const uint8_t* b, size_t stride,
                     size_t sampleBytes, size_t pixels, uint8_t* bgr) {
    std::vector<uint8_t> lab(3 * pixels);
    for (size_t i = 0; i < pixels; ++i) {
        const size_t at = stride * i;
        lab[3 * i] = High(lightness + at, sampleBytes);
        lab[3 * i + 1] = static_cast<uint8_t>(High(a + at, sampleBytes) ^ 0x80);
        lab[3 * i + 2] = static_cast<uint8_t>(High(b + at, sampleBytes) ^ 0x80);
    }
    LabToSrgb(lab.data(), bgr, pixels);
}

// The L*a*b* converters read 16-bit samples too; any other size as bytes.
size_t LabSampleBytes(int bitsPerSample) {
    return bitsPerSample == 16 ? 2 : 1;
}

} // namespace

void GreyWordsToBytes(std::span<const uint8_t> source, std::span<uint8_t> destination, int,
                      int sampleCount) {
    const size_t n = PixelsThatFit(sampleCount, 1, source.size(), 2, destination.size(), 1);
    for (size_t i = 0; i < n; ++i)
        destination[i] = source[2 * i + 1];
}

void RgbToBgr(std::span<const uint8_t> source, std::span<uint8_t> destination, int bitsPerSample,
              int sampleCount) {
    const size_t sb = SampleBytes(bitsPerSample);
    if (sb == 0)
        return;
    const size_t n = PixelsThatFit(sampleCount, 3, source.size(), 3 * sb, destination.size(), 3);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* s = &source[3 * sb * i];
        uint8_t* d = &destination[3 * i];
        d[0] = High(s + 2 * sb, sb);
        d[1] = High(s + sb, sb);
        d[2] = High(s, sb);
    }
}

void RgbaToBgra(std::span<const uint8_t> source, std::span<uint8_t> destination, int bitsPerSample,
                int sampleCount) {
    const size_t sb = SampleBytes(bitsPerSample);
    if (sb == 0)
        return;
    const size_t n = PixelsThatFit(sampleCount, 4, source.size(), 4 * sb, destination.size(), 4);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* s = &source[4 * sb * i];
        uint8_t* d = &destination[4 * i];
        d[0] = High(s + 2 * sb, sb);
        d[1] = High(s + sb, sb);
        d[2] = High(s, sb);
        d[3] = High(s + 3 * sb, sb);
    }
}

void CmykToBgr(std::span<const uint8_t> source, std::span<uint8_t> destination, int bitsPerSample,
               int sampleCount) {
    const size_t sb = SampleBytes(bitsPerSample);
    if (sb == 0)
        return;
    const size_t n = PixelsThatFit(sampleCount, 4, source.size(), 4 * sb, destination.size(), 3);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* s = &source[4 * sb * i];
        uint8_t* d = &destination[3 * i];
        const int32_t black = Sample(s + 3 * sb, sb);
        d[0] = InkToChannel(Sample(s + 2 * sb, sb), black, sb);
        d[1] = InkToChannel(Sample(s + sb, sb), black, sb);
        d[2] = InkToChannel(Sample(s, sb), black, sb);
    }
}

void LabToBgr(std::span<const uint8_t> source, std::span<uint8_t> destination, int bitsPerSample,
              int sampleCount) {
    const size_t sb = LabSampleBytes(bitsPerSample);
    const size_t n = PixelsThatFit(sampleCount, 3, source.size(), 3 * sb, destination.size(), 3);
    if (n == 0)
        return;
    LabSamplesToBgr(&source[0], &source[sb], &source[2 * sb], 3 * sb, sb, n, destination.data());
}

void RgbPlanesToBgr(std::span<const uint8_t> red, std::span<const uint8_t> green,
                    std::span<const uint8_t> blue, int sampleCount, int bitsPerSample,
                    std::span<uint8_t> destination) {
    const size_t sb = SampleBytes(bitsPerSample);
    if (sb == 0)
        return;
    const size_t plane = std::min({red.size(), green.size(), blue.size()});
    const size_t n = PixelsThatFit(sampleCount, 3, plane, sb, destination.size(), 3);
    for (size_t i = 0; i < n; ++i) {
        destination[3 * i] = High(&blue[sb * i], sb);
        destination[3 * i + 1] = High(&green[sb * i], sb);
        destination[3 * i + 2] = High(&red[sb * i], sb);
    }
}

void CmykPlanesToBgr(std::span<const uint8_t> cyan, std::span<const uint8_t> magenta,
                     std::span<const uint8_t> yellow, int sampleCount, int bitsPerSample,
                     std::span<uint8_t> destination, std::span<const uint8_t> black) {
    const size_t sb = SampleBytes(bitsPerSample);
    if (sb == 0)
        return;
    const size_t plane = std::min({cyan.size(), magenta.size(), yellow.size(), black.size()});
    const size_t n = PixelsThatFit(sampleCount, 4, plane, sb, destination.size(), 3);
    for (size_t i = 0; i < n; ++i) {
        const int32_t k = Sample(&black[sb * i], sb);
        destination[3 * i] = InkToChannel(Sample(&yellow[sb * i], sb), k, sb);
        destination[3 * i + 1] = InkToChannel(Sample(&magenta[sb * i], sb), k, sb);
        destination[3 * i + 2] = InkToChannel(Sample(&cyan[sb * i], sb), k, sb);
    }
}

void LabPlanesToBgr(std::span<const uint8_t> lightness, std::span<const uint8_t> a,
                    std::span<const uint8_t> b, int sampleCount, int bitsPerSample,
                    std::span<uint8_t> destination) {
    const size_t sb = LabSampleBytes(bitsPerSample);
    const size_t plane = std::min({lightness.size(), a.size(), b.size()});
    const size_t n = PixelsThatFit(sampleCount, 3, plane, sb, destination.size(), 3);
    if (n == 0)
        return;
    LabSamplesToBgr(lightness.data(), a.data(), b.data(), sb, sb, n, destination.data());
}

void UndoDifferencing(std::span<uint8_t> row, int stride, int pixelCountMinus1) {
    if (stride <= 0 || pixelCountMinus1 <= 0)
        return;
    const size_t s = static_cast<size_t>(stride);
    const size_t bytes =
        std::min(static_cast<size_t>(pixelCountMinus1) * s, row.size() > s ? row.size() - s : 0);
    for (size_t k = 0; k < bytes; ++k)
        row[k + s] = static_cast<uint8_t>(row[k + s] + row[k]);
}

} // namespace vantile::GraphicReaders
