#include "convert/StartUp.h"

#include "image/Registry.h"
#include "readers/GraphicReaders.h"
#include "writers/JpegImage.h"

#include <mutex>

namespace vantile {

void RegisterAllFormats(TFormatRegistry& registry) {
    RegisterPlatformFormats(registry);
    RegisterJpegFormats(registry);
    GraphicReaders::RegisterReaderFormats(registry);
}

void RegisterAllFormats() {
    static std::once_flag once;
    std::call_once(once, [] { RegisterAllFormats(FormatRegistry()); });
}

} // namespace vantile
