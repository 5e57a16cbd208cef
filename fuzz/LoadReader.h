// The body shared by the reader fuzz targets: any bytes must either load or
// fail with the program's own error. Also the grid limit every target sets.
#pragma once

#include "image/Bitmap.h"
#include "platform/Errors.h"
#include "platform/Stream.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace vantile::fuzz {

// Small grids keep each run fast; the size checks themselves are what is
// tested. Called at the start of every run; only the first call sets it.
inline void LimitGrids(int64_t pixels = int64_t{1} << 22) {
    static const bool limited = [pixels] {
        TBitmap::SetMaxPixels(pixels);
        return true;
    }();
    (void)limited;
}

template <typename Graphic> int LoadReader(const uint8_t* data, size_t size) {
    LimitGrids();
    TSpanStream stream(std::span<const uint8_t>(data, size));
    Graphic image;
    try {
        image.LoadFromStream(stream);
    } catch (const Exception&) {
        // Refused with a message: the expected outcome for most inputs.
    }
    return 0;
}

} // namespace vantile::fuzz
