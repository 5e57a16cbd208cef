// The safe way every output reaches the disk (each format's write step is in
// its row of the format table).
#pragma once

#include "platform/Stream.h"

#include <filesystem>
#include <functional>

namespace vantile {

// Runs write on a temporary file in the destination folder and puts it under
// fileName only once it is complete and on disk (see WriteFileSafely). A
// failure leaves any file already under fileName untouched and no temporary
// file behind; the messages name fileName and the cause.
void WriteThroughTemporary(const std::filesystem::path& fileName,
                           const std::function<void(TStream&)>& write);

} // namespace vantile
