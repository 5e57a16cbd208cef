// The image-info record: what the header probes found out about the file last
// probed, with the texts the description is made of.
#pragma once

#include <cstdint>
#include <string>

namespace vantile::LireEntete1 {

struct TInfoImage {
    std::string FormatName;
    int32_t Width = 0;
    int32_t Height = 0;
    // 1 "1 bit", 2 "4 bits", 3 "8 bits", 4 "15 bits", 5 "16 bits", 6 "24 bit",
    // 7 "32 bit", 8 "48 bits"; any other code has no text (0 for a metafile,
    // which has no depth of its own).
    uint8_t DepthCode = 6;
    std::string DepthText;
    std::string PixelCountText;

    // Width x Height in 64 bits: no size a header can claim overflows it. The
    // description and the large-image question both count pixels this way.
    int64_t PixelCount() const { return int64_t{Width} * int64_t{Height}; }
};

// The one record of the process: the description fills it and the main window
// reads the size from it. It is meant for one thread at a time.
TInfoImage& InfoImage();

// "24 bit" for 6 and so on; empty for a code without text.
std::string DepthTextOf(int depthCode);
// "307200 pixels" below a million, "1 Méga pixels" from a million on.
std::string PixelCountTextOf(int64_t count);

} // namespace vantile::LireEntete1
