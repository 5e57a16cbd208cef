// Start-up registration of every image kind, in the program's fixed order (the
// format table's start-up places): the platform's kinds, JPEG, GIF, then the
// program's own readers, then the formats read through libraries.
#pragma once

#include "image/FormatKinds.h"

namespace vantile {

// The one start-up entry point: fills the process-wide registry once. A later
// call with the same kinds does nothing; one with other kinds is a programming
// error and throws std::logic_error, so no front end quietly loses the
// metafile module's kinds to an earlier registration.
void RegisterAllFormats(const FormatKinds& kinds = EngineKinds());

} // namespace vantile
