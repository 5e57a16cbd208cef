// Autodesk cel and picture input: any bytes must either load or fail with the program's own error.
#include "image/Bitmap.h"
#include "platform/Errors.h"
#include "platform/Stream.h"
#include "readers/AutodeskGraphic.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Small grids keep each run fast; the size checks themselves are what is tested.
    static const bool limited = [] {
        vantile::TBitmap::SetMaxPixels(int64_t{1} << 22);
        return true;
    }();
    (void)limited;
    vantile::TSpanStream stream(std::span<const uint8_t>(data, size));
    vantile::GraphicReaders::TAutodeskGraphic image;
    try {
        image.LoadFromStream(stream);
    } catch (const vantile::Exception&) {
        // Refused with a message: the expected outcome for most inputs.
    }
    return 0;
}
