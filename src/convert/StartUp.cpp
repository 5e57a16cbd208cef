#include "convert/StartUp.h"

#include "gif/GIFGraphic.h"
#include "image/PlatformGraphics.h"
#include "image/Registry.h"
#include "readers/GraphicReaders.h"
#include "readers/HeifGraphic.h"
#include "writers/JpegImage.h"
#include "writers/PngImage.h"
#include "writers/WebpImage.h"

#include <mutex>
#include <stdexcept>

namespace vantile {

FormatKinds EngineKinds() {
    return FormatKinds{&TMetafile::ClassInfo(), &TIcon::ClassInfo()};
}

void RegisterAllFormats(const FormatKinds& kinds) {
    static std::once_flag registered;
    static FormatKinds registeredKinds{};
    std::call_once(registered, [&] {
        TFormatRegistry& registry = FormatRegistry();
        RegisterPlatformFormats(registry, *kinds.metafileClass, *kinds.iconClass);
        RegisterJpegFormats(registry);
        GIFImage::RegisterGifFormat(registry);
        GraphicReaders::RegisterReaderFormats(registry);
        // Today's formats come after the program's own, through their libraries.
        RegisterPngFormat(registry);
        RegisterWebpFormat(registry);
        RegisterHeifFormats(registry);
        registeredKinds = kinds;
    });
    if (registeredKinds.metafileClass != kinds.metafileClass ||
        registeredKinds.iconClass != kinds.iconClass)
        throw std::logic_error("image kinds already registered with other metafile kinds");
}

} // namespace vantile
