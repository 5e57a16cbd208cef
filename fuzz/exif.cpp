// The orientation of photos: any bytes, read as an EXIF block and as a JPEG or
// TIFF file, give an orientation without reading outside the buffer, and
// turning an image by it keeps the image whole.
#include "LoadReader.h"
#include "image/Bitmap.h"
#include "photo/ExifOrientation.h"
#include "photo/Orientation.h"
#include "platform/Stream.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vantile::fuzz::LimitGrids();
    std::vector<uint8_t> block{'E', 'x', 'i', 'f', 0, 0};
    block.insert(block.end(), data, data + size);
    const vantile::TOrientation fromBlock = vantile::ExifBlockOrientation(block);
    vantile::TSpanStream stream(std::span<const uint8_t>(data, size));
    const vantile::TOrientation fromFile = vantile::StoredOrientation(stream);

    vantile::TBitmap image(3, 2, vantile::TPixelFormat::pf24bit);
    vantile::ApplyOrientation(image, fromBlock);
    vantile::ApplyOrientation(image, fromFile);
    if (image.Width() * image.Height() != 6)
        __builtin_trap();
    return 0;
}
