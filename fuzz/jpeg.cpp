// JPEG loading and decoding over arbitrary bytes.
#include "image/Bitmap.h"
#include "platform/Errors.h"
#include "platform/Stream.h"
#include "writers/JpegImage.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool limited = [] {
        vantile::TBitmap::SetMaxPixels(int64_t{1} << 22);
        return true;
    }();
    (void)limited;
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
