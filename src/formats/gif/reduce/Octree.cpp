#include "formats/gif/reduce/Octree.h"

#include "formats/gif/reduce/DIB.h"
#include "image/Bitmap.h"
#include "platform/CheckedMath.h"

#include <algorithm>

namespace vantile::GIFImage {

namespace {

// The child index at level L is bit (7 - L) of red, green and blue, read as
// red * 4 + green * 2 + blue. Interleaving the three bytes once gives every
// level's index as three bits of one word: level 0 in bits 21-23, level 7 in 0-2.
constexpr std::array<uint32_t, 256> MakeSpread() {
    std::array<uint32_t, 256> spread{};
    for (uint32_t v = 0; v < 256; ++v)
        for (uint32_t bit = 0; bit < 8; ++bit)
            spread[v] |= ((v >> bit) & 1u) << (3 * bit);
    return spread;
}
constexpr std::array<uint32_t, 256> kSpread = MakeSpread();

uint32_t TreePath(uint8_t red, uint8_t green, uint8_t blue) {
    return (kSpread[red] << 2) | (kSpread[green] << 1) | kSpread[blue];
}

// Deeper than any leaf: a walk with this limit ends at a leaf.
constexpr int kAnyLevel = 9;

size_t ChildAt(uint32_t path, int level) {
    return (path >> (21 - 3 * level)) & 7u;
}

} // namespace

TColorQuantizer::TColorQuantizer(int maxColors, int colorBits)
    : maxColors_(maxColors), colorBits_(colorBits) {
    if (maxColors < 1 || maxColors > 256 || colorBits < 1 || colorBits > 8)
        ThrowRangeError();
    // Room for N leaves and the inner nodes above them: no reallocation in
    // the usual case, and slots of merged leaves are reused.
    nodes_.reserve(static_cast<size_t>(maxColors) * 10 + 16);
    nodes_.emplace_back();
}

TColorQuantizer::~TColorQuantizer() = default;

uint32_t TColorQuantizer::MakeNode(int level) {
    uint32_t index;
    if (!freeSlots_.empty()) {
        index = freeSlots_.back();
        freeSlots_.pop_back();
        nodes_[index] = TOctreeNode{};
    } else {
        index = static_cast<uint32_t>(nodes_.size());
        nodes_.emplace_back();
    }
    TOctreeNode& node = nodes_[index];
    if (level == colorBits_) {
        node.leaf = true;
        ++leafCount_;
    } else {
        node.nextReducible = reducible_[static_cast<size_t>(level)];
        reducible_[static_cast<size_t>(level)] = index;
    }
    return index;
}

void TColorQuantizer::FreeNode(uint32_t index) {
    freeSlots_.push_back(index);
}

inline TColorQuantizer::TLeafAt TColorQuantizer::Descend(uint32_t path, uint32_t index, int level,
                                                         int stopLevel) {
    for (; level < stopLevel && !nodes_[index].leaf; ++level) {
        const size_t child = ChildAt(path, level);
        uint32_t next = nodes_[index].children[child];
        if (next == 0) {
            next = MakeNode(level + 1); // may move the pool: index again below
            nodes_[index].children[child] = next;
        }
        index = next;
    }
    return {index, level};
}

inline void TColorQuantizer::Accumulate(uint32_t leaf, uint8_t red, uint8_t green, uint8_t blue) {
    TOctreeNode& node = nodes_[leaf];
    node.pixelCount = CheckedAdd<int64_t>(node.pixelCount, 1);
    node.redSum = CheckedAdd<int64_t>(node.redSum, red);
    node.greenSum = CheckedAdd<int64_t>(node.greenSum, green);
    node.blueSum = CheckedAdd<int64_t>(node.blueSum, blue);
}

void TColorQuantizer::InsertColor(uint8_t red, uint8_t green, uint8_t blue) {
    if (root_ == 0)
        root_ = MakeNode(0);
    Accumulate(Descend(TreePath(red, green, blue), root_, 0, kAnyLevel).index, red, green, blue);
}

void TColorQuantizer::MergeDeepestNode() {
    int level = colorBits_ - 1;
    while (level > 0 && reducible_[static_cast<size_t>(level)] == 0)
        --level;
    const uint32_t index = reducible_[static_cast<size_t>(level)];
    if (index == 0)
        return;
    TOctreeNode& node = nodes_[index];
    reducible_[static_cast<size_t>(level)] = node.nextReducible;
    node.nextReducible = 0;
    int64_t red = 0, green = 0, blue = 0;
    int merged = 0;
    for (uint32_t& child : node.children) {
        if (child == 0)
            continue;
        const TOctreeNode& leaf = nodes_[child];
        red = CheckedAdd(red, leaf.redSum);
        green = CheckedAdd(green, leaf.greenSum);
        blue = CheckedAdd(blue, leaf.blueSum);
        node.pixelCount = CheckedAdd(node.pixelCount, leaf.pixelCount);
        FreeNode(child);
        child = 0;
        ++merged;
    }
    node.leaf = true;
    node.redSum = red;
    node.greenSum = green;
    node.blueSum = blue;
    leafCount_ = leafCount_ - merged + 1;
}

namespace {

// Remembers, for each combination of the first four child indices, the node
// those indices lead to: the leaf when it lies above level 4, else the node of
// level 4, where the walk goes on. A merge is the only change that can
// destroy a remembered node, so each merge forgets everything; only the cells
// filled since the last merge are cleared, so forgetting costs no more than
// remembering did.
class TPrefixTable {
public:
    static constexpr int kLevels = 4;
    struct TEntry {
        uint32_t index; // 0 when nothing is remembered
        int level;
        bool leaf; // a leaf stays a leaf until a merge destroys it
    };

    TPrefixTable() { filled_.reserve(cells_.size()); }

    uint32_t Prefix(uint32_t path) const { return path >> (24 - 3 * kLevels); }
    TEntry Find(uint32_t prefix) const {
        const uint32_t cell = cells_[prefix];
        return {cell >> 5, static_cast<int>(cell & 15), (cell & 16) != 0};
    }
    void Remember(uint32_t prefix, const TEntry& entry) {
        cells_[prefix] =
            entry.index << 5 | (entry.leaf ? 16u : 0u) | static_cast<uint32_t>(entry.level);
        filled_.push_back(prefix);
    }
    void Forget() {
        for (uint32_t prefix : filled_)
            cells_[prefix] = 0;
        filled_.clear();
    }

private:
    std::array<uint32_t, size_t{1} << (3 * kLevels)> cells_{};
    std::vector<uint32_t> filled_;
};

} // namespace

void TColorQuantizer::ProcessImage(TDIB& rows, int width, int height) {
    if (width <= 0 || height <= 0)
        return;
    if (root_ == 0)
        root_ = MakeNode(0);
    const auto prefixes = std::make_unique<TPrefixTable>();
    for (int y = 0; y < height; ++y) {
        const uint8_t* pixel = rows.RowPointer(y);
        for (int x = 0; x < width; ++x, pixel += 3) {
            const uint8_t red = pixel[2], green = pixel[1], blue = pixel[0];
            const uint32_t path = TreePath(red, green, blue);
            const uint32_t prefix = prefixes->Prefix(path);
            TPrefixTable::TEntry known = prefixes->Find(prefix);
            if (known.index == 0) {
                const TLeafAt reached = Descend(path, root_, 0, TPrefixTable::kLevels);
                known = {reached.index, reached.level, nodes_[reached.index].leaf};
                prefixes->Remember(prefix, known);
            }
            uint32_t leaf = known.index;
            if (!known.leaf)
                leaf = Descend(path, known.index, known.level, kAnyLevel).index;
            Accumulate(leaf, red, green, blue);
            if (leafCount_ > maxColors_) {
                do
                    MergeDeepestNode();
                while (leafCount_ > maxColors_);
                prefixes->Forget();
            }
        }
    }
}

void TColorQuantizer::WriteLeaves(uint32_t index, std::span<TRGB, 256> table, int& next) const {
    const TOctreeNode& node = nodes_[index];
    if (node.leaf) {
        TRGB& entry = table[CheckedIndex(next++, table.size())];
        entry = TRGB{};
        if (node.pixelCount > 0)
            entry = TRGB{static_cast<uint8_t>(node.redSum / node.pixelCount),
                         static_cast<uint8_t>(node.greenSum / node.pixelCount),
                         static_cast<uint8_t>(node.blueSum / node.pixelCount)};
        return;
    }
    for (uint32_t child : node.children)
        if (child != 0)
            WriteLeaves(child, table, next);
}

int TColorQuantizer::ReadColorTable(std::span<TRGB, 256> table) const {
    int next = 0;
    if (root_ != 0)
        WriteLeaves(root_, table, next);
    return next;
}

std::vector<TRGB> MakeOctreePalette(TDIB& rows, int maxColors, int colorBits,
                                    bool withSystemColors) {
    const int leafLimit = withSystemColors ? 236 : maxColors;
    TColorQuantizer quantizer(leafLimit, colorBits);
    quantizer.ProcessImage(rows, rows.Bitmap().Width(), rows.Bitmap().Height());
    std::array<TRGB, 256> leaves{};
    const int leafCount = quantizer.ReadColorTable(leaves);

    std::vector<TRGB> palette(withSystemColors ? 256 : static_cast<size_t>(maxColors));
    const size_t first = withSystemColors ? 10 : 0;
    std::copy_n(leaves.begin(), leafCount, palette.begin() + static_cast<ptrdiff_t>(first));
    if (withSystemColors) {
        const auto system = SystemPalette20();
        std::copy_n(system.begin(), 10, palette.begin());
        std::copy_n(system.begin() + 10, 10, palette.end() - 10);
    }
    // Entries no leaf sets repeat entry 0 so that they are never chosen.
    const size_t unsetEnd = withSystemColors ? 246 : palette.size();
    std::fill(palette.begin() + static_cast<ptrdiff_t>(first) + leafCount,
              palette.begin() + static_cast<ptrdiff_t>(unsetEnd), palette[0]);
    return palette;
}

std::vector<TRGB> MakeOctreePaletteFromImage(TBitmap& image, int maxColors, int colorBits,
                                             bool withSystemColors) {
    TDIBReader rows(image, TPixelFormat::pf24bit);
    return MakeOctreePalette(rows, maxColors, colorBits, withSystemColors);
}

} // namespace vantile::GIFImage
