#include "convert/StartUp.h"

#include "gif/GIFGraphic.h"
#include "image/PlatformGraphics.h"
#include "image/Registry.h"
#include "readers/GraphicReaders.h"
#include "writers/JpegImage.h"

#include <mutex>

namespace vantile {

namespace {

// One guard for both process-wide forms: whichever runs first fills the registry.
std::once_flag registered;

} // namespace

void RegisterAllFormats(TFormatRegistry& registry, const TGraphicClass& metafileClass,
                        const TGraphicClass& iconClass) {
    RegisterPlatformFormats(registry, metafileClass, iconClass);
    RegisterJpegFormats(registry);
    GIFImage::RegisterGifFormat(registry);
    GraphicReaders::RegisterReaderFormats(registry);
}

void RegisterAllFormats(TFormatRegistry& registry) {
    RegisterAllFormats(registry, TMetafile::ClassInfo(), TIcon::ClassInfo());
}

void RegisterAllFormats() {
    std::call_once(registered, [] { RegisterAllFormats(FormatRegistry()); });
}

void RegisterAllFormats(const TGraphicClass& metafileClass, const TGraphicClass& iconClass) {
    std::call_once(registered,
                   [&] { RegisterAllFormats(FormatRegistry(), metafileClass, iconClass); });
}

} // namespace vantile
