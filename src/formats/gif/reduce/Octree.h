// The octree quantiser: chooses an optimised palette of at most N colours for a
// 24-bit image by clustering its pixels in an octree of at most N leaves.
#pragma once

#include "platform/Palettes.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace vantile {
class TBitmap;
}

namespace vantile::GIFImage {

class TDIB;

// A cluster (leaf) or an inner node of the octree, kept in the quantiser's
// node pool and referred to by its index there (0: no node). The sums are
// 64-bit: a leaf of a large uniform area gathers millions of pixels, and 32
// bits overflow once one leaf holds about 8.4 million pixels of value 255.
struct TOctreeNode {
    int64_t pixelCount = 0;
    int64_t redSum = 0;
    int64_t greenSum = 0;
    int64_t blueSum = 0;
    std::array<uint32_t, 8> children{};
    uint32_t nextReducible = 0; // next inner node of the same level, newest first
    bool leaf = false;
};

class TColorQuantizer {
public:
    // maxColors is N (1 to 256); colorBits (1 to 8) is the level at which new
    // nodes are leaves.
    TColorQuantizer(int maxColors, int colorBits);
    ~TColorQuantizer();
    TColorQuantizer(const TColorQuantizer&) = delete;
    TColorQuantizer& operator=(const TColorQuantizer&) = delete;

    // Adds one pixel.
    void InsertColor(uint8_t red, uint8_t green, uint8_t blue);
    // Turns the most recently created inner node of the deepest level that has
    // one into a leaf holding the sums of its children.
    void MergeDeepestNode();
    // Inserts every pixel of a 24-bit image, top row first, merging whenever
    // the tree holds more than N leaves.
    void ProcessImage(TDIB& rows, int width, int height);
    // Writes each leaf's average colour in tree order from entry 0 and returns
    // how many were written (the leaf count).
    int ReadColorTable(std::span<TRGB, 256> table) const;

    int LeafCount() const { return leafCount_; }

private:
    uint32_t MakeNode(int level);
    void FreeNode(uint32_t index);
    struct TLeafAt {
        uint32_t index;
        int level;
    };
    // Walks a colour's path (its child indices, level 0 in the top bits) from
    // a node of that path down to a leaf or to stopLevel, making the missing
    // nodes on the way.
    TLeafAt Descend(uint32_t path, uint32_t index, int level, int stopLevel);
    void Accumulate(uint32_t leaf, uint8_t red, uint8_t green, uint8_t blue);
    void WriteLeaves(uint32_t index, std::span<TRGB, 256> table, int& next) const;

    // The pool: slot 0 stands for "no node"; slots of destroyed nodes are reused.
    std::vector<TOctreeNode> nodes_;
    std::vector<uint32_t> freeSlots_;
    uint32_t root_ = 0;
    int leafCount_ = 0;
    std::array<uint32_t, 8> reducible_{};
    int maxColors_;
    int colorBits_;
};

// The palette of N entries (256 with system colours: ten system colours, 236
// optimised ones, ten system colours). Entries that no leaf sets repeat entry 0,
// so that a nearest-colour search, which keeps the first of equal distances,
// never picks them.
std::vector<TRGB> MakeOctreePalette(TDIB& rows, int maxColors, int colorBits,
                                    bool withSystemColors);
// Converts the image itself to 24-bit and builds its palette.
std::vector<TRGB> MakeOctreePaletteFromImage(TBitmap& image, int maxColors, int colorBits,
                                             bool withSystemColors);

} // namespace vantile::GIFImage
