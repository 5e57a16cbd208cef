// Start-up registration of every image kind, in the program's fixed order: the
// platform's kinds, JPEG, GIF, then the reader module.
#pragma once

namespace vantile {

class TFormatRegistry;

// Fills the process-wide registry once; later calls do nothing.
void RegisterAllFormats();
// Fills the given registry in the start-up order.
void RegisterAllFormats(TFormatRegistry& registry);

} // namespace vantile
