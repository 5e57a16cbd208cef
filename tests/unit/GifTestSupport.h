// Small helpers for the GIF tests: byte fixtures, LZW code packing that follows
// a decoder's widths, and catching the codec's messages and warnings.
#pragma once

#include "formats/gif/GIFImage.h"
#include "platform/Errors.h"
#include "platform/Stream.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace vantile::test {

using Bytes = std::vector<uint8_t>;

inline Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

inline Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Packs codes least significant bit first with the widths a GIF decoder
// expects: minimum code size + 1 after each clear, one more bit whenever the
// next entry to define reaches the next power of two (12 bits at most).
inline Bytes PackCodes(int minCodeSize, const std::vector<int>& codes) {
    const int clear = 1 << minCodeSize, end = clear + 1;
    int width = minCodeSize + 1, next = clear + 2;
    bool first = true;
    Bytes out;
    uint32_t buffer = 0;
    int bits = 0;
    for (int code : codes) {
        buffer |= static_cast<uint32_t>(code) << bits;
        bits += width;
        while (bits >= 8) {
            out.push_back(static_cast<uint8_t>(buffer));
            buffer >>= 8;
            bits -= 8;
        }
        if (code == clear) {
            width = minCodeSize + 1;
            next = clear + 2;
            first = true;
        } else if (code != end && !first && next <= 4095) {
            ++next;
            if (next >= (1 << width) && (1 << width) <= 4095)
                ++width;
        } else if (code != end) {
            first = false;
        }
    }
    if (bits > 0)
        out.push_back(static_cast<uint8_t>(buffer));
    return out;
}

// Image data: the code size byte, the bytes cut into sub-blocks of at most
// blockSize bytes, and the terminator.
inline Bytes ImageData(int minCodeSize, const Bytes& data, size_t blockSize = 255) {
    Bytes out{static_cast<uint8_t>(minCodeSize)};
    for (size_t at = 0; at < data.size(); at += blockSize) {
        const size_t count = std::min(blockSize, data.size() - at);
        out.push_back(static_cast<uint8_t>(count));
        out.insert(out.end(), data.begin() + static_cast<long>(at),
                   data.begin() + static_cast<long>(at + count));
    }
    out.push_back(0);
    return out;
}

// A 4 x 2 GIF whose table is red, green, blue, white, with green (entry 1)
// its transparent colour:
//   red   clear  blue  white
//   blue  clear  red   white
inline Bytes TransparentGif() {
    return Concat({Text("GIF89a"), Bytes{4, 0, 2, 0, 0x81, 0, 0},
                   Bytes{255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255},
                   Bytes{0x21, 0xF9, 4, 0x01, 0, 0, 1, 0}, Bytes{0x2C, 0, 0, 0, 0, 4, 0, 2, 0, 0},
                   ImageData(2, PackCodes(2, {4, 0, 1, 2, 3, 2, 1, 0, 3, 5})), Bytes{0x3B}});
}

// The message of the program's exception that action raises, or "no error".
template <class Action> std::string ErrorOf(Action&& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "no error";
}

// Collects the warnings an image reports.
struct WarningLog {
    std::vector<std::string> messages;
    void Attach(GIFImage::TGIFImage& image) {
        image.WarningHandler = [this](const void*, int severity, const std::string& message) {
            messages.push_back(message);
            (void)severity;
        };
    }
};

} // namespace vantile::test
