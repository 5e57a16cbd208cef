// Images with opacity for the tests of the formats that keep it: building
// them pixel by pixel and reading them back as straight R, G, B, A.
#pragma once

#include "image/Bitmap.h"
#include "image/PixelRows.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

namespace vantile::test {

using Rgba = std::array<uint8_t, 4>;

// A 32-bit image with opacity whose pixels the function gives.
inline TBitmap AlphaImage(int width, int height, const std::function<Rgba(int, int)>& pixel) {
    TBitmap image;
    image.SetPixelFormat(TPixelFormat::pf32bit);
    image.SetHasAlpha(true);
    image.SetSize(width, height);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = image.ScanLine(y);
        for (int x = 0; x < width; ++x) {
            const Rgba p = pixel(x, y);
            row[4 * x] = p[2];
            row[4 * x + 1] = p[1];
            row[4 * x + 2] = p[0];
            row[4 * x + 3] = p[3];
        }
    }
    return image;
}

// Every pixel as R, G, B, A, top row first (opaque for an image without opacity).
inline std::vector<Rgba> RgbaPixels(const TBitmap& image) {
    std::vector<Rgba> pixels;
    std::vector<uint8_t> row(static_cast<size_t>(image.Width()) * 4);
    for (int y = 0; y < image.Height(); ++y) {
        ReadRowBGRA(image, y, 0, image.Width(), row.data());
        for (int x = 0; x < image.Width(); ++x)
            pixels.push_back({row[4 * x + 2], row[4 * x + 1], row[4 * x], row[4 * x + 3]});
    }
    return pixels;
}

inline std::filesystem::path TestData(const char* name) {
    return std::filesystem::path(VANTILE_TEST_DATA_DIR) / name;
}

} // namespace vantile::test
