#include "platform/MemoryReuse.h"

#include <malloc.h>

namespace vantile {

void KeepFreedMemoryForReuse() {
    // Blocks up to 256 MB come from the heap rather than a mapping of their
    // own (the C library may allow less: then its own largest), and up to
    // 256 MB freed at the top of the heap are kept.
    constexpr int kLarge = 256 << 20;
    if (mallopt(M_MMAP_THRESHOLD, kLarge) == 0)
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, kLarge);
}

} // namespace vantile
