// Sample conversion helpers of the readers: turn one row of file samples into
// the bytes of a raster image row (24-bit pixels blue, green, red; 32-bit
// pixels blue, green, red, fourth byte).
//
// A 16-bit sample reaches a converter as a little-endian word (readers of
// big-endian files call SwapWords first); where a converter keeps 8 bits of it,
// it keeps the high-order byte. Converters take the number of samples in the
// row, not of pixels, and derive the pixel count by integer division. A
// converter given bits per sample other than 8 or 16 writes nothing (the
// L*a*b* converters read bytes then).
//
// L*a*b* samples (L* unsigned, a* and b* signed) are read as D50 CIELab and
// converted to sRGB by LittleCMS with the relative colorimetric intent.
//
// Rows come from files, so no converter trusts the sample count: it converts
// only the pixels whose samples lie in the source and whose bytes fit in the
// destination.
#pragma once

#include "platform/ByteOrder.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace vantile::GraphicReaders {

// The byte swaps readers of big-endian files use (platform/ByteOrder.h).
using vantile::SwapLong;
using vantile::SwapLongs;
using vantile::SwapWords;

// One byte per sample: the high-order byte of each 16-bit sample.
void GreyWordsToBytes(std::span<const uint8_t> source, std::span<uint8_t> destination,
                      int bitsPerSample, int sampleCount);

// Interleaved samples, all samples of a pixel together.
void RgbToBgr(std::span<const uint8_t> source, std::span<uint8_t> destination, int bitsPerSample,
              int sampleCount);
void RgbaToBgra(std::span<const uint8_t> source, std::span<uint8_t> destination, int bitsPerSample,
                int sampleCount);
void CmykToBgr(std::span<const uint8_t> source, std::span<uint8_t> destination, int bitsPerSample,
               int sampleCount);
void LabToBgr(std::span<const uint8_t> source, std::span<uint8_t> destination, int bitsPerSample,
              int sampleCount);

// Planar samples, one plane per channel. sampleCount counts the samples of all
// channels (3 or 4 times the pixel count), as for the interleaved forms.
void RgbPlanesToBgr(std::span<const uint8_t> red, std::span<const uint8_t> green,
                    std::span<const uint8_t> blue, int sampleCount, int bitsPerSample,
                    std::span<uint8_t> destination);
void CmykPlanesToBgr(std::span<const uint8_t> cyan, std::span<const uint8_t> magenta,
                     std::span<const uint8_t> yellow, int sampleCount, int bitsPerSample,
                     std::span<uint8_t> destination, std::span<const uint8_t> black);
void LabPlanesToBgr(std::span<const uint8_t> lightness, std::span<const uint8_t> a,
                    std::span<const uint8_t> b, int sampleCount, int bitsPerSample,
                    std::span<uint8_t> destination);

// Undoes horizontal differencing in place: each byte from the stride-th on
// adds the byte stride places before it, modulo 256, over pixelCountMinus1
// pixels of stride bytes (strides 1, 3 and 4 are used: one, three and four
// samples per pixel). The arithmetic is on bytes whatever the sample size.
void UndoDifferencing(std::span<uint8_t> row, int stride, int pixelCountMinus1);

} // namespace vantile::GraphicReaders
