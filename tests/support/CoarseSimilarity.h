// A coarse likeness of two renderings of the same picture, for comparing our
// metafile drawing with another program's: the first image is cut into cells
// of 8 x 8 pixels, each cell's mean luminance is compared with the mean over
// the same share of the second image (which may have another size), and the
// measure is the fraction of cells whose means differ by at most 40 of 255.
// Antialiasing, font substitution and one-pixel shifts move few cells that far;
// a missing shape, a wrong colour or a misplaced drawing moves many.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

namespace vantile::test {

// Luminance 0-255 of pixel (x, y) of an image of the given size.
struct TLumaImage {
    int width = 0, height = 0;
    std::function<double(int x, int y)> luma;

    double MeanOver(double x0, double y0, double x1, double y1) const {
        const int ax = std::clamp(int(std::floor(x0)), 0, width - 1);
        const int ay = std::clamp(int(std::floor(y0)), 0, height - 1);
        const int bx = std::clamp(int(std::ceil(x1)), ax + 1, width);
        const int by = std::clamp(int(std::ceil(y1)), ay + 1, height);
        double sum = 0;
        for (int y = ay; y < by; ++y)
            for (int x = ax; x < bx; ++x)
                sum += luma(x, y);
        return sum / (double(bx - ax) * (by - ay));
    }
};

inline double Luma(uint8_t r, uint8_t g, uint8_t b) {
    return 0.299 * r + 0.587 * g + 0.114 * b;
}

inline double CoarseSimilarity(const TLumaImage& ours, const TLumaImage& other) {
    constexpr int kCell = 8;
    constexpr double kMaxDifference = 40;
    if (ours.width <= 0 || ours.height <= 0 || other.width <= 0 || other.height <= 0)
        return 0;
    const double sx = double(other.width) / ours.width, sy = double(other.height) / ours.height;
    int cells = 0, agreeing = 0;
    for (int y = 0; y < ours.height; y += kCell)
        for (int x = 0; x < ours.width; x += kCell) {
            const int x1 = std::min(x + kCell, ours.width), y1 = std::min(y + kCell, ours.height);
            const double a = ours.MeanOver(x, y, x1, y1);
            const double b = other.MeanOver(x * sx, y * sy, x1 * sx, y1 * sy);
            ++cells;
            agreeing += std::abs(a - b) <= kMaxDifference;
        }
    return double(agreeing) / cells;
}

} // namespace vantile::test
