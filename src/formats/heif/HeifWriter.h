// Writing AVIF (AV1 through libaom) and HEIC (HEVC through x265) files with
// libheif.
#pragma once

#include <cstdint>
#include <span>

namespace vantile {

class TBitmap;
class TStream;

enum class THeifCodec { Av1, Hevc };

struct THeifWriteOptions {
    THeifCodec codec = THeifCodec::Av1;
    int quality = 60; // 1 to 100
    bool lossless = false;
    // 0 (fastest, largest) to 9 (slowest, smallest); -1 for the encoder's own
    // default. AV1: libaom's speed 9 - effort (its default, 6, is effort 3).
    // HEVC: x265's preset, from ultrafast (0) to placebo (9) (its default,
    // slow, is effort 6).
    int effort = -1;
    std::span<const uint8_t> profile; // an ICC profile to embed, or none
};

// The encoder settings that go with an effort; -1 keeps the encoder's own.
int Av1SpeedOf(int effort);
const char* HevcPresetOf(int effort);

// Writes image (24-bit, or 32-bit with its opacity, any other layout read as
// colours) as one still picture: chroma 4:2:0 below quality 90 and 4:4:4 from
// there; lossless in RGB (identity matrix) with 4:4:4.
void WriteHeif(const TBitmap& image, TStream& out, const THeifWriteOptions& options);

} // namespace vantile
