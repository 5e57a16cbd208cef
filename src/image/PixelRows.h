// Row conversion between any pixel format and 24-bit blue-green-red bytes.
// Drawing, pixel-format changes and the writers all go through these.
#pragma once

#include "platform/Palettes.h"

#include <array>
#include <cstdint>
#include <span>

namespace vantile {

class TBitmap;

// Converts count pixels of a row, from column x0, to B, G, R bytes. Indices
// beyond the palette read as black.
void ReadRowBGR(const TBitmap& bitmap, int row, int x0, int count, uint8_t* bgr);

// The same as B, G, R, A bytes: an image with opacity gives its own (straight,
// not composited), the transparent entry of an indexed image gives 0, and
// every other pixel is opaque.
void ReadRowBGRA(const TBitmap& bitmap, int row, int x0, int count, uint8_t* bgra);

// Unpacks count palette indices of an indexed row, from column x0, one byte each.
void ReadRowIndices(const TBitmap& bitmap, int row, int x0, int count, uint8_t* indices);

// Nearest palette entry by squared RGB distance (first entry wins ties),
// remembering recent answers.
class TNearestColor {
public:
    explicit TNearestColor(std::span<const TRGB> palette);
    uint8_t Index(uint8_t r, uint8_t g, uint8_t b);

private:
    std::span<const TRGB> palette_;
    std::array<uint32_t, 4096> keys_;
    std::array<uint8_t, 4096> values_;
};

// Writes count pixels given as B, G, R bytes into a row from column x0,
// converting to the image's format; indexed formats take the nearest palette
// entry (the matcher must be built over the image's palette).
void WriteRowBGR(TBitmap& bitmap, int row, int x0, int count, const uint8_t* bgr,
                 TNearestColor* matcher);

// Writes count palette indices into an indexed row from column x0.
void WriteRowIndices(TBitmap& bitmap, int row, int x0, int count, const uint8_t* indices);

} // namespace vantile
