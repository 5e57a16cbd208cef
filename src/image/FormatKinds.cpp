/*
 * Pairs the class records of TMetafile and TIcon for registration.
 */
#include "image/FormatKinds.h"

#include "image/PlatformGraphics.h"

namespace vantile {

FormatKinds EngineKinds() {
    return FormatKinds{&TMetafile::ClassInfo(), &TIcon::ClassInfo()};
}

} // namespace vantile
