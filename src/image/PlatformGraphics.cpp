/*
 * Gives both graphic kinds a class record with a name and a factory, and makes loading throw
 * EInvalidGraphic without touching the stream.
 */
#include "image/PlatformGraphics.h"

#include "platform/Errors.h"

namespace vantile {

const TGraphicClass& TMetafile::ClassInfo() {
    // One static record per kind, because TFormatRegistry tells kinds apart by its address.
    static const TGraphicClass info{"TMetafile", [] { return std::make_unique<TMetafile>(); }};
    return info;
}

void TMetafile::LoadFromStream(TStream&) {
    throw EInvalidGraphic("Les métafichiers ne sont pas pris en charge par cette version");
}

const TGraphicClass& TIcon::ClassInfo() {
    static const TGraphicClass info{"TIcon", [] { return std::make_unique<TIcon>(); }};
    return info;
}

void TIcon::LoadFromStream(TStream&) {
    throw EInvalidGraphic("Les icônes ne sont pas prises en charge par cette version");
}

} // namespace vantile
