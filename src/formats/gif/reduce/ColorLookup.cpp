/*
 * Seeds a table of 5-5-5 cells from the palette, then fills each empty cell on its first lookup by
 * a linear search.
 */
#include "formats/gif/reduce/ColorLookup.h"

#include <algorithm>
#include <cstdlib>

namespace vantile::GIFImage {

TFastColorLookup::TFastColorLookup(std::span<const TRGB> palette)
    : TColorLookup(static_cast<int>(std::min<size_t>(palette.size(), 256)), TKind::Fast) {
    std::copy_n(palette.begin(), ColorCount(), entries_.begin());
    const TRGB first = entries_[0];
    // Flipping red's lowest bit keeps the mark unique, since a filled cell with index 0 carries
    // entry 0's exact colour: black there gives 0x00000001.
    empty_ = Cell(0, TRGB{static_cast<uint8_t>(first.r ^ 1), first.g, first.b});
    cache_.fill(empty_);
    for (size_t i = 0; i < static_cast<size_t>(ColorCount()); ++i) {
        const TRGB& e = entries_[i];
        uint32_t& cell = cache_[CellKey(e.r, e.g, e.b)];
        if (cell == empty_)
            cell = Cell(i, e);
    }
}

uint32_t TFastColorLookup::Fill(uint8_t red, uint8_t green, uint8_t blue) {
    // Above the largest distance, 3 * 255 = 765, so the first entry is always taken; on a tie the
    // lower index stays.
    int best = 0x30000;
    size_t index = 0;
    for (size_t i = 0; i < static_cast<size_t>(ColorCount()); ++i) {
        const TRGB& e = entries_[i];
        const int distance = std::abs(red - e.r) + std::abs(green - e.g) + std::abs(blue - e.b);
        if (distance < best) {
            best = distance;
            index = i;
        }
    }
    const uint32_t cell = Cell(index, entries_[index]);
    cache_[CellKey(red, green, blue)] = cell;
    return cell;
}

} // namespace vantile::GIFImage
