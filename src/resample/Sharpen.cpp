/*
 * Sharpens a picture in place in one pass from top to bottom. Three rows of horizontal sums are
 * kept in a ring, and each result pixel weighs them vertically and is pushed away from that blur.
 * The sums of a row are taken before the row is overwritten, so the blur sees original values
 * although the rows above have already changed.
 */
#include "resample/Sharpen.h"

#include "image/Bitmap.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vantile {

void SharpenAfterReduction(TBitmap& image) {
    const int w = image.Width(), h = image.Height();
    const TPixelFormat format = image.PixelFormat();
    if (w == 0 || h == 0 || (format != TPixelFormat::pf24bit && format != TPixelFormat::pf32bit))
        return;
    const size_t c = format == TPixelFormat::pf32bit ? 4 : 3;
    const size_t rowBytes = static_cast<size_t>(w) * c;
    // Each row blurred horizontally (1 2 1), for the row above, this one and the
    // one below; the edges repeat.
    std::vector<uint16_t> blurred(3 * rowBytes);
    auto blurRow = [&](int y, uint16_t* out) {
        const uint8_t* in = image.ScanLine(std::clamp(y, 0, h - 1));
        for (size_t x = 0; x < static_cast<size_t>(w); ++x) {
            const size_t left = x == 0 ? x : x - 1;
            const size_t right = x + 1 == static_cast<size_t>(w) ? x : x + 1;
            for (size_t k = 0; k < c; ++k)
                out[x * c + k] =
                    static_cast<uint16_t>(in[left * c + k] + 2 * in[x * c + k] + in[right * c + k]);
        }
    };
    // Adding 3 keeps row -1 from giving a negative remainder: it lands in slot 2. Row y + 1 later
    // replaces row y - 2, which is no longer needed.
    auto slot = [&](int y) { return &blurred[static_cast<size_t>((y + 3) % 3) * rowBytes]; };
    blurRow(-1, slot(-1));
    blurRow(0, slot(0));
    for (int y = 0; y < h; ++y) {
        blurRow(y + 1, slot(y + 1)); // the row below, before row y changes
        const uint16_t* above = slot(y - 1);
        const uint16_t* here = slot(y);
        const uint16_t* below = slot(y + 1);
        uint8_t* p = image.ScanLine(y);
        for (size_t x = 0; x < static_cast<size_t>(w); ++x)
            for (size_t k = 0; k < 3; ++k) {
                const size_t i = x * c + k;
                // A pixel of 200 among neighbours of 100 has blur 2000, so (9600 - 2000 + 16) >> 5
                // gives 238.
                const int blur = above[i] + 2 * here[i] + below[i]; // 16 times the blur
                // p + (p - blur) / 2, rounded
                const int sharpened = (48 * p[i] - blur + 16) >> 5;
                p[i] = static_cast<uint8_t>(std::clamp(sharpened, 0, 255));
            }
    }
}

} // namespace vantile
