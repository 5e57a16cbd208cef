// The header probes over arbitrary bytes: the first byte picks the extension,
// the rest is the file.
#include "info/ImageInfo.h"
#include "platform/Errors.h"
#include "platform/Stream.h"

#include <cstddef>
#include <cstdint>
#include <iterator>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* const extensions[] = {
        ".tif", ".gif", ".cel", ".sgi", ".tga", ".pcd", ".ppm", ".cut",  ".jpg",  ".rla",
        ".psd", ".pcx", ".bmp", ".emf", ".wmf", ".ico", ".png", ".webp", ".heic",
    };
    // The first byte is read below, so an empty input has to leave here.
    if (size == 0)
        return 0;
    // The modulo keeps any byte inside the table: of 19 entries, byte 0 gives .tif and byte 20
    // gives .gif.
    const char* extension = extensions[data[0] % std::size(extensions)];
    try {
        // An input of one byte leaves an empty stream, so files without content are probed too.
        vantile::TSpanStream stream(std::span<const uint8_t>(data + 1, size - 1));
        vantile::TInfoImage info;
        if (vantile::ProbeImageHeader(stream, extension, info))
            (void)vantile::LireEntete1::DescriptionText(info);
    } catch (const vantile::Exception&) {
    }
    return 0;
}
