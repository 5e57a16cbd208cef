// The platform's fixed palettes: the default 16 colours, the 20-colour system
// palette and the general-purpose 256-colour halftone palette.
#pragma once

#include <array>
#include <cstdint>
#include <span>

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

} // namespace vantile
