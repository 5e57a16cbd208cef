// How a true-colour image is reduced to a palette: the choices, and the three
// process-wide settings that every new GIF image copies when it is created.
#pragma once

#include <atomic>
#include <cstdint>

namespace vantile::GIFImage {

// The palette a reduction builds, and with it the colour lookup that matches it.
enum class ReductionMethod : uint8_t {
    ReduceNone = 0,         // no palette: a 24-bit copy
    ReduceSystem20 = 1,     // the 20 static system colours
    ReduceHalftone = 2,     // the 256-colour halftone palette
    ReduceGray4 = 3,        // greys 0, 128, 192, 255
    ReduceMonochrome = 4,   // black and white
    ReduceGray256 = 5,      // 256 greys
    ReduceNetscape216 = 6,  // the 6 x 6 x 6 web cube
    ReduceOctree = 7,       // an optimised palette of 2^bits colours
    ReduceOctreeSystem = 8, // 236 optimised colours inside the 20 system colours
    ReduceGivenPalette = 9, // the caller's palette
};

// How the error between a pixel and its palette colour is spread.
enum class DitherKind : uint8_t {
    DitherNearest = 0,
    DitherFloydSteinberg = 1,
    DitherStucki = 2,
    DitherSierra = 3,
    DitherJarvisJudiceNinke = 4,
    DitherStevensonArce = 5,
    DitherBurkes = 6,
};

// The three settings are process-wide by design: the conversion sets them before
// it creates a GIF image, and the image keeps its own copies from then on. They
// are atomic so that parallel workers, which all store the same values, never race.
inline std::atomic<ReductionMethod> ReductionMethodSetting{ReductionMethod::ReduceNetscape216};
inline std::atomic<DitherKind> DitherKindSetting{DitherKind::DitherNearest};
inline std::atomic<int32_t> PaletteBitsSetting{8};

} // namespace vantile::GIFImage
