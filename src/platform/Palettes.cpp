/*
 * Builds the cube and halftone tables at compile time from loops and the system colours. The
 * constant tables are handed out as spans over static storage, the cube as a fresh vector the
 * caller may change, and GrayRamp computes its entries on each call.
 */
#include "platform/Palettes.h"

namespace vantile {

namespace {

constexpr std::array<TRGB, 16> kDefault16 = {{
    {0, 0, 0},
    {128, 0, 0},
    {0, 128, 0},
    {128, 128, 0},
    {0, 0, 128},
    {128, 0, 128},
    {0, 128, 128},
    {128, 128, 128},
    {192, 192, 192},
    {255, 0, 0},
    {0, 255, 0},
    {255, 255, 0},
    {0, 0, 255},
    {255, 0, 255},
    {0, 255, 255},
    {255, 255, 255},
}};

// Order matters: BuildHalftone copies entries 0-9 to the start of its table and entries 10-19 to
// the end, at 246-255.
constexpr std::array<TRGB, 20> kSystem20 = {{
    {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
    {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
    {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
    {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
}};

constexpr std::array<TRGB, 216> BuildCube() {
    std::array<TRGB, 216> p{};
    // n climbs with the innermost loop, so r = 1, g = 2, b = 3 lands at 36 + 12 + 3 = 51 as (51,
    // 102, 153).
    size_t n = 0;
    // Blue varies fastest, levels 0, 51, ..., 255.
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                p[n++] = TRGB{static_cast<uint8_t>(r * 51), static_cast<uint8_t>(g * 51),
                              static_cast<uint8_t>(b * 51)};
    return p;
}

constexpr std::array<TRGB, 216> kCube = BuildCube();

// The parts must fill the table exactly: 10 system colours + 216 cube entries + 20 greys + 10
// system colours = 256.
constexpr std::array<TRGB, 256> BuildHalftone() {
    std::array<TRGB, 256> p{};
    size_t n = 0;
    for (size_t i = 0; i < 10; ++i)
        p[n++] = kSystem20[i];
    for (const TRGB& entry : kCube)
        p[n++] = entry;
    // 20 greys strictly between the cube's levels, so none repeats a cube entry.
    for (int i = 1; n < 246; ++i) {
        if (i % 51 == 0)
            continue;
        // Steps of 12 from 15: i = 4 gives 51 and i = 21 gives 255, both cube levels and skipped
        // below. i = 22 gives 267, which the cast turns into 11, the twentieth grey.
        const uint8_t v = static_cast<uint8_t>(i * 12 + 3);
        if (v % 51 == 0)
            continue;
        p[n++] = TRGB{v, v, v};
    }
    for (size_t i = 10; i < 20; ++i)
        p[n++] = kSystem20[i];
    return p;
}

constexpr std::array<TRGB, 256> kHalftone = BuildHalftone();

} // namespace

std::span<const TRGB, 16> DefaultPalette16() {
    return kDefault16;
}
std::span<const TRGB, 20> SystemPalette20() {
    return kSystem20;
}
std::span<const TRGB, 256> HalftonePalette256() {
    return kHalftone;
}
std::vector<TRGB> ColorCube216() {
    return {kCube.begin(), kCube.end()};
}

std::vector<TRGB> GrayRamp(size_t count, unsigned step) {
    std::vector<TRGB> palette(count);
    for (size_t i = 0; i < count; ++i) {
        // Step 17 takes 16 entries from 0 to 255 exactly; step 1 starts again from 0 at entry 256.
        const auto v = static_cast<uint8_t>(i * step);
        palette[i] = TRGB{v, v, v};
    }
    return palette;
}

} // namespace vantile
