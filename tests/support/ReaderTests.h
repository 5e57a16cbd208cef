// What the reader tests share: a picture loaded from bytes in memory, and its
// pixels and rows read back.
#pragma once

#include "image/Bitmap.h"
#include "image/PixelRows.h"
#include "platform/Palettes.h"
#include "platform/Stream.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vantile::test {

// The file's bytes loaded as an image of kind T; the reader's errors pass.
template <class T> T Load(const std::vector<uint8_t>& bytes) {
    TMemoryStream stream(bytes);
    T image;
    image.LoadFromStream(stream);
    return image;
}

// The colour of pixel (x, y), whatever the image's pixel format.
inline TRGB PixelAt(const TBitmap& image, int x, int y) {
    uint8_t bgr[3];
    ReadRowBGR(image, y, x, 1, bgr);
    return TRGB{bgr[2], bgr[1], bgr[0]};
}

// The first bytes of row y as the image holds them.
inline std::vector<uint8_t> Row(const TBitmap& image, int y, size_t bytes) {
    const uint8_t* line = image.ScanLine(y);
    return std::vector<uint8_t>(line, line + bytes);
}

} // namespace vantile::test
