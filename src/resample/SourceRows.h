// A picture's rows as a resize reads them, whatever their pixel format: blue,
// green, red; grey alone when a palette holds only greys; premultiplied with
// the opacity last when the picture has one.
#pragma once

#include "image/Bitmap.h"

#include <cstdint>

namespace vantile {

// Premultiplied blue, green, red, opacity back to plain colours (a fully
// transparent pixel becomes black); in may be out.
void UnpremultiplyRow(const uint8_t* in, uint8_t* out, int width);

class TSourceRows {
public:
    explicit TSourceRows(const TBitmap& image);
    int Channels() const { return channels_; } // 1, 3 or 4
    // Row y into out, Width() x Channels() bytes.
    void Read(int y, uint8_t* out) const;
    // Row y into out as blue, green, red, whatever Channels() says.
    void ReadColours(int y, uint8_t* out) const;

private:
    const TBitmap& image_;
    int channels_ = 3;
};

} // namespace vantile
