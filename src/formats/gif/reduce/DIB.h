// Row access for the colour reduction: a reader over an image converted to the
// wanted layout, and a writer that fills a private pixel block and hands it to
// its target image when it is done.
#pragma once

#include "image/Bitmap.h"

#include <cstdint>
#include <span>
#include <vector>

namespace vantile::GIFImage {

class TDIB {
public:
    TDIB(TBitmap& bitmap, TPixelFormat format) : bitmap_(bitmap), format_(format) {}
    virtual ~TDIB() = default;
    TDIB(const TDIB&) = delete;
    TDIB& operator=(const TDIB&) = delete;

    // The bytes of a row counted from the top.
    virtual uint8_t* RowPointer(int row) = 0;

    TBitmap& Bitmap() const { return bitmap_; }
    TPixelFormat PixelFormat() const { return format_; }

private:
    TBitmap& bitmap_;
    TPixelFormat format_;
};

// Converts the image itself to the format (the conversion stays) and gives its
// scan lines in place.
class TDIBReader final : public TDIB {
public:
    TDIBReader(TBitmap& bitmap, TPixelFormat format);
    uint8_t* RowPointer(int row) override;
};

// Writes W x H rows of 8-bit indices (with a palette) or 24-bit pixels. The
// pixel block is made on the first RowPointer; HandOver, or destroying the
// writer, gives it to the target, which becomes a W x H image of that format
// (8-bit with a 256-entry palette: the writer's palette, then black).
class TDIBWriter final : public TDIB {
public:
    // "Unsupported PixelFormat" for formats other than 8- and 24-bit,
    // "Invalid image dimensions" when width or height is 0.
    TDIBWriter(TBitmap& target, std::span<const TRGB> palette, int height, int width,
               TPixelFormat format);
    ~TDIBWriter() override;

    uint8_t* RowPointer(int row) override;
    void HandOver() noexcept;

private:
    int width_;
    int height_;
    std::vector<TRGB> colorTable_;
    TBitmap block_;
    bool made_ = false;
    bool handedOver_ = false;
};

} // namespace vantile::GIFImage
