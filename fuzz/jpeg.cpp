// JPEG loading and decoding over arbitrary bytes, CMYK and YCCK inks through
// their embedded profile included.
#include "LoadReader.h"
#include "formats/jpeg/JpegImage.h"
#include "image/Bitmap.h"
#include "platform/Errors.h"
#include "platform/Stream.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vantile::fuzz::LimitGrids();
    try {
        vantile::TSpanStream stream(std::span<const uint8_t>(data, size));
        vantile::TJPEGImage jpeg;
        jpeg.LoadFromStream(stream);
        (void)jpeg.Bitmap();
        jpeg.SetPixelFormat(vantile::TJPEGPixelFormat::jf8Bit);
        (void)jpeg.Bitmap();
    } catch (const vantile::Exception&) {
    }
    return 0;
}
