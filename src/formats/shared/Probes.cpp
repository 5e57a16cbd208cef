/*
 * Maps a bit depth to its depth code, with 0 for no match.
 */
#include "formats/shared/Probes.h"

#include <algorithm>

namespace vantile::LireEntete1 {

uint8_t DepthCodeOfBits(uint64_t bits, std::span<const uint8_t> sizes) {
    // The format's own list decides first: 48 bits gives 0 for Targa, though the switch knows it.
    if (std::ranges::find(sizes, bits) == sizes.end())
        return 0;
    switch (bits) {
    case 1:
        return 1;
    case 4:
        return 2;
    case 8:
        return 3;
    case 15:
        return 4;
    case 16:
        return 5;
    case 24:
        return 6;
    case 32:
        return 7;
    case 48:
        return 8;
    default:
        return 0;
    }
}

} // namespace vantile::LireEntete1
