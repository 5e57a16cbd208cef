/*
 * Picks one of three row layouts when built from a bitmap, then converts rows to it on request,
 * multiplying colours by their opacity where there is one. UnpremultiplyRow undoes that
 * multiplication afterwards. The bitmap is held by reference, so it must outlive the reader.
 */
#include "resample/SourceRows.h"

#include "image/PixelRows.h"

#include <algorithm>
#include <cstring>

namespace vantile {

void UnpremultiplyRow(const uint8_t* in, uint8_t* out, int width) {
    for (size_t i = 0; i < static_cast<size_t>(width) * 4; i += 4) {
        const unsigned a = in[i + 3];
        // Adding a / 2 rounds to nearest. The cap holds a colour greater than its opacity, such as
        // 101 at opacity 100 (258), to 255.
        for (size_t k = 0; k < 3; ++k)
            out[i + k] =
                a == 0 ? 0 : static_cast<uint8_t>(std::min(255u, (in[i + k] * 255u + a / 2) / a));
        out[i + 3] = static_cast<uint8_t>(a);
    }
}

TSourceRows::TSourceRows(const TBitmap& image) : image_(image) {
    if (image.HasAlpha()) {
        channels_ = 4;
    } else if (image.PixelFormat() == TPixelFormat::pf8bit && !image.Palette().empty() &&
               std::all_of(image.Palette().begin(), image.Palette().end(),
                           [](TRGB c) { return c.r == c.g && c.g == c.b; })) {
        channels_ = 1;
    }
}

void TSourceRows::Read(int y, uint8_t* out) const {
    const auto w = static_cast<size_t>(image_.Width());
    const uint8_t* in = image_.ScanLine(y);
    if (channels_ == 4) {
        // Premultiplied, so that the colour of a transparent pixel (often black,
        // or anything) does not bleed into its visible neighbours.
        for (size_t i = 0; i < w * 4; i += 4) {
            const unsigned a = in[i + 3];
            for (size_t k = 0; k < 3; ++k)
                out[i + k] = static_cast<uint8_t>((in[i + k] * a + 127) / 255);
            out[i + 3] = static_cast<uint8_t>(a);
        }
    } else if (channels_ == 1) {
        // An index past the palette's end becomes black. Red stands for all three colours, which
        // are equal here.
        for (size_t x = 0; x < w; ++x)
            out[x] = in[x] < image_.Palette().size() ? image_.Palette()[in[x]].r : 0;
    } else {
        ReadColours(y, out);
    }
}

void TSourceRows::ReadColours(int y, uint8_t* out) const {
    ReadRowBGR(image_, y, 0, image_.Width(), out);
}

} // namespace vantile
