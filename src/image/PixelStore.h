// Memory of raster images. Growing a pixel array leaves its bytes as they are
// (the raster image fills them itself), and each thread keeps a few large
// blocks it freed for its next pictures, so a batch of photos does not hand
// every grid back to the system and fault it in again for the next file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vantile {

namespace pixelstore {

// Blocks of at least this many bytes go through the thread's cache.
inline constexpr size_t kCachedMinimum = size_t{1} << 20;

void* Allocate(size_t bytes);
void Release(void* block, size_t bytes) noexcept;

// What the calling thread holds for later, in bytes (tests, benchmarks).
size_t CachedBytes() noexcept;
// Hands the calling thread's kept blocks back to the system.
void Trim() noexcept;

} // namespace pixelstore

template <typename T> struct TPixelAllocator {
    using value_type = T;
    TPixelAllocator() = default;
    template <typename U> TPixelAllocator(const TPixelAllocator<U>&) noexcept {}

    T* allocate(size_t n) { return static_cast<T*>(pixelstore::Allocate(n * sizeof(T))); }
    void deallocate(T* p, size_t n) noexcept { pixelstore::Release(p, n * sizeof(T)); }
    // Default-initialised: resize() does not zero what it adds.
    template <typename U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <typename U, typename... Args> void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(static_cast<Args&&>(args)...);
    }

    friend bool operator==(const TPixelAllocator&, const TPixelAllocator&) { return true; }
};

using TPixelBytes = std::vector<uint8_t, TPixelAllocator<uint8_t>>;

} // namespace vantile
