// Small images and probes shared by the colour reduction tests.
#pragma once

#include "formats/gif/reduce/ColorReduction.h"
#include "image/Bitmap.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace vantile::test {

// A 24-bit image from pixels listed row by row from the top.
inline TBitmap MakeImage(int width, int height, const std::vector<TRGB>& pixels) {
    TBitmap image(width, height, TPixelFormat::pf24bit);
    for (int y = 0; y < height; ++y) {
        uint8_t* p = image.ScanLine(y);
        for (int x = 0; x < width; ++x, p += 3) {
            const TRGB& c = pixels[static_cast<size_t>(y * width + x)];
            p[0] = c.b;
            p[1] = c.g;
            p[2] = c.r;
        }
    }
    return image;
}

inline TBitmap Uniform(int width, int height, TRGB color) {
    return MakeImage(
        width, height,
        std::vector<TRGB>(static_cast<size_t>(width) * static_cast<size_t>(height), color));
}

inline TRGB Grey(uint8_t v) {
    return TRGB{v, v, v};
}

// Smooth gradients, a flat patch and pixel noise, in integers only so that the
// pinned results cannot depend on a maths library.
inline TBitmap PhotoLike(int width, int height, uint32_t seed) {
    TBitmap image(width, height, TPixelFormat::pf24bit);
    for (int y = 0; y < height; ++y) {
        uint8_t* p = image.ScanLine(y);
        for (int x = 0; x < width; ++x, p += 3) {
            seed = seed * 1103515245u + 12345u;
            const int noise = static_cast<int>((seed >> 16) & 15) - 8;
            const bool flat = x > width / 2 && y < height / 3;
            const int r = flat ? 90 : x * 255 / width + noise;
            const int g = flat ? 160 : y * 255 / height + noise / 2;
            const int b = flat ? 220 : (x + y) * 255 / (width + height) - noise;
            p[0] = static_cast<uint8_t>(std::clamp(b, 0, 255));
            p[1] = static_cast<uint8_t>(std::clamp(g, 0, 255));
            p[2] = static_cast<uint8_t>(std::clamp(r, 0, 255));
        }
    }
    return image;
}

// The indices of an 8-bit image, row by row from the top, without padding.
inline std::vector<uint8_t> Indices(const TBitmap& image) {
    std::vector<uint8_t> out;
    for (int y = 0; y < image.Height(); ++y) {
        const uint8_t* row = image.ScanLine(y);
        out.insert(out.end(), row, row + image.Width());
    }
    return out;
}

// FNV-1a over the palette and the indices of an 8-bit image.
inline uint64_t Fingerprint(const TBitmap& image) {
    uint64_t h = 1469598103934665603ull;
    const auto mix = [&h](uint8_t byte) { h = (h ^ byte) * 1099511628211ull; };
    for (const TRGB& c : image.Palette()) {
        mix(c.r);
        mix(c.g);
        mix(c.b);
    }
    for (uint8_t i : Indices(image))
        mix(i);
    return h;
}

// A black-and-white lookup on the red component that records every colour it
// is asked for, so that tests see what the ditherer fed it.
class TRecordingLookup final : public GIFImage::TColorLookup {
public:
    TRecordingLookup() : TColorLookup(2, TKind::Other) {}
    uint8_t MapColor(uint8_t red, uint8_t green, uint8_t blue, TRGB& out) override {
        asked.push_back(TRGB{red, green, blue});
        const bool white = red >= 128;
        out = white ? Grey(255) : Grey(0);
        return white ? 1 : 0;
    }
    std::vector<int> AskedReds() const {
        std::vector<int> reds;
        for (const TRGB& c : asked)
            reds.push_back(c.r);
        return reds;
    }
    std::vector<TRGB> asked;
};

} // namespace vantile::test
