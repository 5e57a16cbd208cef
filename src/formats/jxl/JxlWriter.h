// Writing JPEG XL files with libjxl.
#pragma once

#include <cstdint>
#include <span>

namespace vantile {

class TBitmap;
class TStream;

struct TJxlWriteOptions {
    int quality = 90; // 1 to 100, 100 being lossless
    bool lossless = false;
    // 0 (fastest, largest) to 9 (slowest, smallest); -1 for libjxl's default.
    int effort = -1;
    std::span<const uint8_t> profile; // an ICC profile to embed, or none for sRGB
};

// The Butteraugli distance of a quality, as cjxl 0.7 reads its -q: 0 (lossless)
// at 100, then linear down to 30 and steeper below, capped at libjxl's
// largest distance.
float JxlDistanceOf(int quality);
// libjxl's effort, 1 to 9, of ours, 0 to 9; its default, 7, for -1.
int JxlEffortOf(int effort);

// The memory an encode of that many pixels takes at most at that effort
// (ours, -1 to 9), as measured on libjxl 0.7.
uint64_t JxlEncodeBytes(uint64_t pixels, bool lossless, int effort);

// Writes image (24-bit, or 32-bit with its opacity, any other layout read as
// colours) as one still picture; lossless when asked or at quality 100.
void WriteJxl(const TBitmap& image, TStream& out, const TJxlWriteOptions& options);

} // namespace vantile
