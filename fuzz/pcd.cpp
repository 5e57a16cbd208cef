// Photo-CD input: any bytes must either load or fail with the program's own error.
#include "formats/pcd/PcdGraphic.h"
#include "image/Bitmap.h"
#include "platform/Errors.h"
#include "platform/Stream.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vantile::TSpanStream stream(std::span<const uint8_t>(data, size));
    vantile::GraphicReaders::TPCDGraphic image;
    // The first byte picks the resolution, so that the small images (and the
    // refused ones) are reached without a pack of 768 KiB.
    if (size > 0)
        image.Resolution = static_cast<uint8_t>(data[0] % 4);
    try {
        image.LoadFromStream(stream);
    } catch (const vantile::Exception&) {
        // Refused with a message: the expected outcome for most inputs.
    }
    return 0;
}
