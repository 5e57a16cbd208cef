// Reference decodes beside the corpus samples: binary PPM (P6, 8-bit RGB) and
// PAM (P7, TUPLTYPE RGB_ALPHA, 8-bit), rows top to bottom.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace vantile::corpus {

struct ReferenceImage {
    int width = 0;
    int height = 0;
    int channels = 3;             // 3 (RGB) or 4 (RGB and alpha)
    std::vector<uint8_t> samples; // width x height x channels, top row first

    const uint8_t* At(int x, int y) const {
        return samples.data() + (static_cast<size_t>(y) * width + x) * channels;
    }
};

// Reads a .ppm or .pam reference; throws std::runtime_error when it is not one
// of those two kinds with 8-bit samples.
ReferenceImage ReadReference(const std::filesystem::path& file);

} // namespace vantile::corpus
