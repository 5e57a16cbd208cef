// How the process's allocator treats large blocks that are freed.
#pragma once

namespace vantile {

// Freed blocks, large ones included, stay with the process for the next file
// instead of going back to the system to be faulted in again (libjpeg's
// coefficient buffers of each progressive photo, for one). For a batch front
// end: memory freed by one picture is held until the process ends.
void KeepFreedMemoryForReuse();

} // namespace vantile
