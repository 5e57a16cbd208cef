// The body shared by the reader fuzz targets: any bytes must either load or
// fail with the program's own error.
#pragma once

#include "image/Bitmap.h"
#include "platform/Errors.h"
#include "platform/Stream.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace vantile::fuzz {

template <typename Graphic> int LoadReader(const uint8_t* data, size_t size) {
    // Small grids keep each run fast; the size checks themselves are what is tested.
    static const bool limited = [] {
        TBitmap::SetMaxPixels(int64_t{1} << 22);
        return true;
    }();
    (void)limited;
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
