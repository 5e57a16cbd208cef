// Start-up registration of every image kind, in the program's fixed order: the
// platform's kinds, JPEG, GIF, then the reader module.
#pragma once

namespace vantile {

class TFormatRegistry;
struct TGraphicClass;

// Fills the process-wide registry once; later calls do nothing.
void RegisterAllFormats();
// Fills the given registry in the start-up order.
void RegisterAllFormats(TFormatRegistry& registry);
// The same with the metafile and icon kinds of the module that implements them
// (the engine's own stand-ins refuse to load); the process-wide form shares the
// once-only guard with the one above.
void RegisterAllFormats(const TGraphicClass& metafileClass, const TGraphicClass& iconClass);
void RegisterAllFormats(TFormatRegistry& registry, const TGraphicClass& metafileClass,
                        const TGraphicClass& iconClass);

} // namespace vantile
