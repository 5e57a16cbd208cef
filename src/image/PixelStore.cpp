#include "image/PixelStore.h"

#include <algorithm>
#include <array>
#include <new>
#include <utility>

namespace vantile::pixelstore {

namespace {

// A large block starts with its own capacity, so a block bigger than asked for
// can be told apart when it comes back.
constexpr size_t kHeader = 64;
// Each thread keeps at most two blocks and this many bytes: enough for a photo
// and its turned copy, not enough to matter beside the pictures in flight.
constexpr size_t kCacheLimit = size_t{192} << 20;

struct Block {
    unsigned char* base = nullptr;
    size_t capacity = 0;
};

void FreeBlock(Block block) noexcept {
    ::operator delete(block.base);
}

struct ThreadCache {
    std::array<Block, 2> kept{};
    ~ThreadCache() { Drop(); }
    size_t Bytes() const noexcept { return kept[0].capacity + kept[1].capacity; }
    void Drop() noexcept {
        for (Block& b : kept)
            if (b.base != nullptr)
                FreeBlock(std::exchange(b, Block{}));
    }
};

thread_local ThreadCache cache;

size_t CapacityOf(const unsigned char* base) {
    size_t capacity;
    std::copy_n(base, sizeof capacity, reinterpret_cast<unsigned char*>(&capacity));
    return capacity;
}

} // namespace

void* Allocate(size_t bytes) {
    if (bytes < kCachedMinimum)
        return ::operator new(bytes);
    // The smallest kept block that holds the request.
    Block* best = nullptr;
    for (Block& b : cache.kept)
        if (b.base != nullptr && b.capacity >= bytes && (best == nullptr || b.capacity < best->capacity))
            best = &b;
    if (best != nullptr)
        return std::exchange(*best, Block{}).base + kHeader;
    if (bytes > static_cast<size_t>(-1) - kHeader)
        throw std::bad_alloc();
    auto* base = static_cast<unsigned char*>(::operator new(bytes + kHeader));
    std::copy_n(reinterpret_cast<const unsigned char*>(&bytes), sizeof bytes, base);
    return base + kHeader;
}

void Release(void* block, size_t bytes) noexcept {
    if (block == nullptr)
        return;
    if (bytes < kCachedMinimum) {
        ::operator delete(block);
        return;
    }
    const Block freed{static_cast<unsigned char*>(block) - kHeader,
                      CapacityOf(static_cast<unsigned char*>(block) - kHeader)};
    if (freed.capacity > kCacheLimit) {
        FreeBlock(freed);
        return;
    }
    // The block just freed is the likeliest size of the next picture: it stays,
    // the smaller kept ones go until it fits.
    for (;;) {
        Block* slot = nullptr;
        for (Block& b : cache.kept)
            if (b.base == nullptr)
                slot = &b;
        if (slot != nullptr && cache.Bytes() + freed.capacity <= kCacheLimit) {
            *slot = freed;
            return;
        }
        Block& victim = *std::min_element(cache.kept.begin(), cache.kept.end(),
                                          [&](const Block& a, const Block& b) {
                                              if ((a.base == nullptr) != (b.base == nullptr))
                                                  return b.base == nullptr;
                                              return a.capacity < b.capacity;
                                          });
        if (victim.base == nullptr) { // nothing left to drop, yet it does not fit
            FreeBlock(freed);
            return;
        }
        FreeBlock(std::exchange(victim, Block{}));
    }
}

size_t CachedBytes() noexcept {
    return cache.Bytes();
}

void Trim() noexcept {
    cache.Drop();
}

} // namespace vantile::pixelstore
