// Start-up registration of every image kind, in the program's fixed order: the
// platform's kinds, JPEG, GIF, then the reader module.
#pragma once

namespace vantile {

struct TGraphicClass;

// The metafile and icon kinds to register. The engine's own stand-ins refuse to
// load; the metafile module brings the real ones (metafile::ModuleKinds()).
struct FormatKinds {
    const TGraphicClass* metafileClass;
    const TGraphicClass* iconClass;
};
FormatKinds EngineKinds();

// The one start-up entry point: fills the process-wide registry once. A later
// call with the same kinds does nothing; one with other kinds is a programming
// error and throws std::logic_error, so no front end quietly loses the
// metafile module's kinds to an earlier registration.
void RegisterAllFormats(const FormatKinds& kinds = EngineKinds());

} // namespace vantile
