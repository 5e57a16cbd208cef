/*
 * Holds the process-wide image record and turns a depth code or a pixel count into the text shown
 * for it.
 */
#include "info/InfoImage.h"

#include <iterator>

namespace vantile::LireEntete1 {

TInfoImage& InfoImage() {
    static TInfoImage record;
    return record;
}

std::string DepthTextOf(int depthCode) {
    static const char* const texts[] = {"1 bit",   "4 bits", "8 bits", "15 bits",
                                        "16 bits", "24 bit", "32 bit", "48 bits"};
    // Codes count from 1: code 6 reads texts[5], "24 bit".
    if (depthCode < 1 || depthCode > static_cast<int>(std::size(texts)))
        return {};
    return texts[depthCode - 1];
}

std::string PixelCountTextOf(int64_t count) {
    // The division truncates: 1,999,999 gives "1 Méga pixels".
    if (count >= 1'000'000)
        return std::to_string(count / 1'000'000) + " Méga pixels";
    return std::to_string(count) + " pixels";
}

} // namespace vantile::LireEntete1
