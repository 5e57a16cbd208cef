// What every header probe shares. A probe (one per format, in its folder,
// named in its row of the format table) reads what it needs through
// the header reader and fills the result; a probe that does not recognise its
// file leaves the size at 0 x 0, and one that cannot tell the depth leaves the
// depth code at 0, so the file is not described either way. Metafiles, which
// have no depth, are described by their size alone.
#pragma once

#include "formats/shared/HeaderReader.h"
#include "platform/Errors.h"

#include <cstdint>
#include <span>
#include <string>

namespace vantile::LireEntete1 {

struct ProbeResult {
    std::string FormatName;
    int32_t Width = 0;
    int32_t Height = 0;
    uint8_t DepthCode = 0;  // 0: not known
    bool Depthless = false; // a picture without a colour depth of its own

    void SetSize(int32_t width, int32_t height) {
        Width = width;
        Height = height;
    }
};

using ProbeFunction = void (*)(THeaderReader&, ProbeResult&);

// The depth codes of the pictures the readers of today's formats make: 24
// bits, or 32 with opacity.
inline constexpr uint8_t kDepth24 = 6;
inline constexpr uint8_t kDepth32 = 7;

// The depth code of a pixel size in bits (1, 4, 8, 15, 16, 24, 32 or 48
// bits), when the format can have that size (sizes, in bits); 0 otherwise.
uint8_t DepthCodeOfBits(uint64_t bits, std::span<const uint8_t> sizes);

// Text that should hold a whole number and does not:
// "'%s' n'est pas une valeur entière correcte".
class EConvertError : public Exception {
    using Exception::Exception;
};
inline constexpr const char* kNotAnIntegerMessage = "'%s' n'est pas une valeur entière correcte";

} // namespace vantile::LireEntete1
