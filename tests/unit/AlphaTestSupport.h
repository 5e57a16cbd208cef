// Images with opacity for the tests of the formats that keep it: building
// them pixel by pixel and reading them back as straight R, G, B, A.
#pragma once

#include "image/Bitmap.h"
#include "image/PixelRows.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <utility>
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

// A picture with smooth gradients and a sharp edge, of odd sides, for the
// writers of lossy formats: 24-bit, or with a ramp of opacity.
inline TBitmap GradientSample(bool alpha) {
    TBitmap image = AlphaImage(67, 45, [&](int x, int y) {
        const bool edge = x > 40 && y < 20;
        return Rgba{static_cast<uint8_t>(edge ? 240 : 3 * x), static_cast<uint8_t>(5 * y),
                    static_cast<uint8_t>(edge ? 20 : 128 + x - y),
                    static_cast<uint8_t>(alpha ? 255 - 4 * y : 255)};
    });
    if (!alpha)
        image.SetPixelFormat(TPixelFormat::pf24bit);
    return image;
}

// The mean absolute difference of the colour channels of two pictures of one
// size, and the largest of their opacity's.
inline std::pair<double, int> Difference(const std::vector<Rgba>& a, const std::vector<Rgba>& b) {
    double sum = 0;
    int alpha = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        for (int k = 0; k < 3; ++k)
            sum += std::abs(a[i][k] - b[i][k]);
        alpha = std::max(alpha, std::abs(a[i][3] - b[i][3]));
    }
    return {sum / (3.0 * static_cast<double>(a.size())), alpha};
}

inline std::filesystem::path TestData(const char* name) {
    return std::filesystem::path(VANTILE_TEST_DATA_DIR) / name;
}

} // namespace vantile::test
