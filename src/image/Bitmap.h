// The raster image: a pixel grid in one of nine formats, stored bottom-up as a
// BMP pixel array with rows padded to 4 bytes, reached top-down by scan line.
#pragma once

#include "image/Graphic.h"
#include "image/PixelStore.h"
#include "platform/Palettes.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace vantile {

enum class TPixelFormat {
    pfDevice,
    pf1bit,
    pf4bit,
    pf8bit,
    pf15bit,
    pf16bit,
    pf24bit,
    pf32bit,
    pfCustom
};

// The device-dependent format stands for a 24-bit display: blue, green, red.
inline constexpr int kDeviceBitsPerPixel = 24;

// Bits per pixel of a format; the custom format's bits are the image's own.
int BitsPerPixelOf(TPixelFormat format);
bool IsIndexed(TPixelFormat format);

// Channel masks of a 16- or 32-bit layout.
struct TBitFields {
    uint32_t red = 0, green = 0, blue = 0;
    friend bool operator==(const TBitFields&, const TBitFields&) = default;
};

// The BMP info-header fields that a raster image holds and writes back.
struct TBmpInfo {
    int32_t xPelsPerMeter = 0;
    int32_t yPelsPerMeter = 0;
    uint32_t colorsUsed = 0;
    uint32_t colorsImportant = 0;
};

// How far a format packs its pixel data at the very best: `unpacked` bytes of
// pixels from `packed` bytes of file (1:1 for data stored as they are; packed 0
// when the data alone set no bound), plus the bytes every row costs whatever
// its pixels (lengths, offsets, end markers).
struct TPackingRatio {
    int64_t unpacked = 1;
    int64_t packed = 1;
    int64_t rowBytes = 0;
};

class TCanvas;

class TBitmap : public TGraphic {
public:
    TBitmap();
    TBitmap(int width, int height, TPixelFormat format);
    TBitmap(const TBitmap& other);
    TBitmap& operator=(const TBitmap& other);
    TBitmap(TBitmap&& other) noexcept;
    TBitmap& operator=(TBitmap&& other) noexcept;
    ~TBitmap() override;

    static const TGraphicClass& ClassInfo();
    const TGraphicClass& Class() const override { return ClassInfo(); }

    int Width() const override { return width_; }
    int Height() const override { return height_; }
    void SetWidth(int width) { SetSize(width, height_); }
    void SetHeight(int height) { SetSize(width_, height); }
    // Changes the size, keeping the old pixels at the top-left corner and
    // filling what is new with white.
    void SetSize(int width, int height);
    // A new grid of that size whose pixels the caller writes, every one of
    // them: nothing is filled (only the padding of each row is zero) and the
    // old pixels are dropped.
    void SetSizeUnfilled(int width, int height);

    // pfDevice until a format is chosen.
    TPixelFormat PixelFormat() const { return format_; }
    bool HasPixelFormat() const { return hasFormat_; }
    // Converts the pixels; "Format de pixel incorrect" for pfCustom.
    void SetPixelFormat(TPixelFormat format);
    // Makes an empty-content grid of a custom layout (16 or 32 bits with masks),
    // as the BMP reader finds it in a file; pixels are zero.
    void SetCustomLayout(int width, int height, int bitsPerPixel, const TBitFields& masks);
    int BitsPerPixel() const;
    const TBitFields& Masks() const { return masks_; }

    size_t Stride() const { return stride_; }
    // Row N counted from the top, in place; "Indice ligne hors limites" outside 0..height-1.
    uint8_t* ScanLine(int row);
    const uint8_t* ScanLine(int row) const;
    // The whole pixel array, bottom row first.
    std::span<uint8_t> Bits() { return pixels_; }
    std::span<const uint8_t> Bits() const { return pixels_; }

    const std::vector<TRGB>& Palette() const { return palette_; }
    // Replaces the palette (at most 256 entries).
    void SetPalette(std::vector<TRGB> palette);
    void SetPalette(std::span<const TRGB> palette) {
        SetPalette(std::vector<TRGB>(palette.begin(), palette.end()));
    }

    // A 32-bit image may carry straight (not premultiplied) opacity in each
    // pixel's fourth byte: only the readers of formats with opacity and the
    // size step of such an image set it. Every other kind reads the fourth byte as
    // padding, and converting an image with opacity to another layout (or
    // reading its rows as colours) composites it over white.
    bool HasAlpha() const { return alpha_; }
    // Ignored unless the layout is 32-bit.
    void SetHasAlpha(bool alpha) { alpha_ = alpha && format_ == TPixelFormat::pf32bit; }
    // An indexed image may have one palette entry that stands for fully
    // transparent pixels (-1: none), as the 256-colour reduction of an image
    // with opacity gives it.
    int TransparentIndex() const { return transparentIndex_; }
    void SetTransparentIndex(int index);
    // Composites the opacity over the background colour and drops it: a
    // 24-bit image, or the transparent entry turned that colour. Nothing
    // changes for an opaque image.
    void CompositeOver(TRGB background);
    void CompositeOverWhite() { CompositeOver(TRGB{255, 255, 255}); }

    const TBmpInfo& BmpInfo() const { return bmpInfo_; }
    void SetBmpInfo(const TBmpInfo& info) { bmpInfo_ = info; }

    TCanvas& Canvas();

    // Becomes a copy of source (a raster image), or empty when source is null.
    // Other kinds convert by drawing themselves onto a new image of their size.
    virtual void Assign(const TGraphic* source);
    // Makes the image empty: no pixels, no palette, no pixel format.
    void Clear();

    void LoadFromStream(TStream& stream) override;     // BMP
    void SaveToStream(TStream& stream) const override; // BMP
    void Draw(TCanvas& canvas, const TRect& rect) const override;
    std::unique_ptr<TGraphic> Clone() const override;

    // The largest pixel grid any raster image accepts (default 2^28 pixels).
    static int64_t MaxPixels();
    static void SetMaxPixels(int64_t limit);
    // Raises the French "image too large" error when width x height exceeds the limit.
    static void CheckGridSize(int64_t width, int64_t height);
    // Raises "Fichier tronqué ..." when availableBytes of file could not fill a
    // grid of width x height pixels of bitsPerPixel bits, even packed at the
    // format's best ratio: readers call it before allocating anything, so a
    // small file cannot make the program allocate a huge grid.
    static void CheckGridFitsData(int64_t width, int64_t height, int64_t bitsPerPixel,
                                  int64_t availableBytes, TPackingRatio best = {});

protected:
    // Takes over other's pixels, palette and layout, leaving this object's kind.
    void TakePixels(TBitmap&& other) noexcept;

private:
    // Pixels are zero unless filled is false, when only each row's padding is.
    void Allocate(int width, int height, TPixelFormat format, int customBits, bool zeroed = true);
    void CopyFrom(const TBitmap& other);

    int width_ = 0;
    int height_ = 0;
    TPixelFormat format_ = TPixelFormat::pfDevice;
    bool hasFormat_ = false;
    int customBits_ = 0;
    TBitFields masks_;
    size_t stride_ = 0;
    TPixelBytes pixels_;
    std::vector<TRGB> palette_;
    TBmpInfo bmpInfo_;
    bool alpha_ = false;
    int transparentIndex_ = -1;
    std::unique_ptr<TCanvas> canvas_;
};

// Stride of a row: ((width x bits + 31) div 32) x 4, checked.
size_t StrideOf(int width, int bitsPerPixel);

} // namespace vantile
