#include "convert/StartUp.h"

#include "image/Registry.h"
#include "readers/GraphicReaders.h"

#include <mutex>

namespace vantile {

void RegisterAllFormats(TFormatRegistry& registry) {
    RegisterPlatformFormats(registry);
    GraphicReaders::RegisterReaderFormats(registry);
}

void RegisterAllFormats() {
    static std::once_flag once;
    std::call_once(once, [] { RegisterAllFormats(FormatRegistry()); });
}

} // namespace vantile
