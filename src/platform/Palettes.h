// The fixed palettes: the default 16 colours, the 20-colour system palette, the
// general-purpose 256-colour halftone palette, the 6 x 6 x 6 color cube and the
// gray ramps.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace vantile {

struct TRGB {
    uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const TRGB&, const TRGB&) = default;
};

// Entries 0-15: black, maroon, green, olive, navy, purple, teal, grey, silver,
// red, lime, yellow, blue, fuchsia, aqua, white.
std::span<const TRGB, 16> DefaultPalette16();
// The system's 20 static colours: ten at the start, ten at the end of a palette.
std::span<const TRGB, 20> SystemPalette20();
// The halftone palette: the 20 system colours around a 6 x 6 x 6 colour cube and a grey ramp.
std::span<const TRGB, 256> HalftonePalette256();
// The 216-color cube: entry 36i + 6j + k is (51i, 51j, 51k).
std::vector<TRGB> ColorCube216();
// count grays: entry i is (i x step, i x step, i x step), kept to its low 8 bits.
std::vector<TRGB> GrayRamp(size_t count, unsigned step = 1);

} // namespace vantile
