// The metafile and icon kinds the format table registers: the engine's own
// stand-ins refuse to load; the metafile module brings the real ones
// (metafile::ModuleKinds()).
#pragma once

namespace vantile {

struct TGraphicClass;

struct FormatKinds {
    const TGraphicClass* metafileClass;
    const TGraphicClass* iconClass;
};
FormatKinds EngineKinds();

} // namespace vantile
