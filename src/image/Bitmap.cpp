/*
 * Keeps a pixel grid together with the layout fields that describe it, and carries out resizing,
 * format conversion, copying and opacity removal on it. Allocate makes the grids. Conversions,
 * custom layouts, assignments and loads build a separate image first and hand it to TakePixels,
 * which cannot throw, so an error on the way leaves the target as it was. The canvas belongs to
 * the object rather than to its pixels, so copies and moves leave it behind. The pixel limit is
 * the one piece of state shared by all images.
 */
#include "image/Bitmap.h"

#include "image/Bmp.h"
#include "image/Canvas.h"
#include "image/PixelRows.h"
#include "platform/CheckedMath.h"
#include "platform/Errors.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

namespace vantile {

namespace {
// Atomic because any thread may read or change the limit. Relaxed order is enough, as the number
// guards no other data.
std::atomic<int64_t> gMaxPixels{int64_t{1} << 28};
}

// The result is storage size, not colour precision: 15-bit pixels take 16 bits. pfCustom gives 0,
// so code holding an image must ask its BitsPerPixel() instead.
int BitsPerPixelOf(TPixelFormat format) {
    switch (format) {
    case TPixelFormat::pfDevice:
        return kDeviceBitsPerPixel;
    case TPixelFormat::pf1bit:
        return 1;
    case TPixelFormat::pf4bit:
        return 4;
    case TPixelFormat::pf8bit:
        return 8;
    case TPixelFormat::pf15bit:
    case TPixelFormat::pf16bit:
        return 16;
    case TPixelFormat::pf24bit:
        return 24;
    case TPixelFormat::pf32bit:
        return 32;
    case TPixelFormat::pfCustom:
        break;
    }
    return 0;
}

bool IsIndexed(TPixelFormat format) {
    return format == TPixelFormat::pf1bit || format == TPixelFormat::pf4bit ||
           format == TPixelFormat::pf8bit;
}

// Rounds the row up to whole 32-bit words. Five pixels of 24 bits make 120 bits; (120 + 31) / 32 =
// 4 words, so 16 bytes, the last one padding.
size_t StrideOf(int width, int bitsPerPixel) {
    const int64_t bits = CheckedMul<int64_t>(width, bitsPerPixel);
    return static_cast<size_t>((CheckedAdd<int64_t>(bits, 31) / 32) * 4);
}

int64_t TBitmap::MaxPixels() {
    return gMaxPixels.load(std::memory_order_relaxed);
}
void TBitmap::SetMaxPixels(int64_t limit) {
    gMaxPixels.store(limit, std::memory_order_relaxed);
}

// A side of zero passes, and so does a grid of exactly the limit; only a larger product is
// refused.
void TBitmap::CheckGridSize(int64_t width, int64_t height) {
    if (width < 0 || height < 0)
        ThrowRangeError();
    if (CheckedMul(width, height) > MaxPixels())
        throw EOutOfMemory(FormatMessage(msg::ImageTooLarge, static_cast<int>(width),
                                         static_cast<int>(height),
                                         static_cast<long long>(MaxPixels())));
}

// Compares by cross-multiplying instead of dividing, so nothing is lost to rounding. For 1000 x
// 1000 pixels of 8 bits at 128:1, needed is 1,000,000 and the file must offer available x 128 of
// at least that: 7813 bytes pass, 7812 do not. Row padding is not counted, which keeps the bound
// on the lenient side.
void TBitmap::CheckGridFitsData(int64_t width, int64_t height, int64_t bitsPerPixel,
                                int64_t availableBytes, TPackingRatio best) {
    if (width <= 0 || height <= 0 || bitsPerPixel <= 0)
        return;
    // 128 bits: a 2^32 x 2^32 grid of 255-bit pixels, times a ratio, still fits.
    using Wide = unsigned __int128;
    // Negative counts become 0 first; converted straight to unsigned they would turn into huge
    // sizes and let the test pass.
    const auto wide = [](int64_t n) { return Wide(uint64_t(std::max<int64_t>(n, 0))); };
    const Wide gridBytes = (wide(width) * wide(height) * wide(bitsPerPixel) + 7) / 8;
    // Packed bytes needed, scaled by `unpacked` to stay in whole numbers.
    const Wide unpacked = wide(std::max<int64_t>(best.unpacked, 1));
    const Wide needed =
        wide(height) * wide(best.rowBytes) * unpacked + gridBytes * wide(best.packed);
    if (needed > wide(availableBytes) * unpacked)
        throw EInvalidGraphic(FormatMessage(msg::GridExceedsData, static_cast<long long>(width),
                                            static_cast<long long>(height)));
}

const TGraphicClass& TBitmap::ClassInfo() {
    static const TGraphicClass info{"TBitmap", [] { return std::make_unique<TBitmap>(); }};
    return info;
}

TBitmap::TBitmap() = default;

// The format comes first, while there are no pixels to convert, and SetSize then allocates in that
// format instead of settling on pfDevice.
TBitmap::TBitmap(int width, int height, TPixelFormat format) {
    SetPixelFormat(format);
    SetSize(width, height);
}

TBitmap::TBitmap(const TBitmap& other) : TGraphic(other) {
    CopyFrom(other);
}

TBitmap& TBitmap::operator=(const TBitmap& other) {
    if (this != &other)
        CopyFrom(other);
    return *this;
}

// The source ends up as an empty image without a format, still usable. SetSize relies on this when
// it moves its own object aside.
TBitmap::TBitmap(TBitmap&& other) noexcept {
    TakePixels(std::move(other));
}

TBitmap& TBitmap::operator=(TBitmap&& other) noexcept {
    if (this != &other)
        TakePixels(std::move(other));
    return *this;
}

TBitmap::~TBitmap() = default;

void TBitmap::CopyFrom(const TBitmap& other) {
    width_ = other.width_;
    height_ = other.height_;
    format_ = other.format_;
    hasFormat_ = other.hasFormat_;
    customBits_ = other.customBits_;
    masks_ = other.masks_;
    stride_ = other.stride_;
    palette_ = other.palette_;
    bmpInfo_ = other.bmpInfo_;
    alpha_ = other.alpha_;
    transparentIndex_ = other.transparentIndex_;
    // The fields above already describe the other image's grid. If its pixels cannot be copied,
    // the image is emptied so that its size and stride never refer to bytes it does not hold.
    try {
        pixels_ = other.pixels_;
    } catch (const std::bad_alloc&) {
        Clear();
        throw EOutOfMemory(msg::OutOfMemory);
    }
}

// canvas_ is left out on purpose: each canvas was made for its own object and must stay with it.
void TBitmap::TakePixels(TBitmap&& other) noexcept {
    width_ = std::exchange(other.width_, 0);
    height_ = std::exchange(other.height_, 0);
    format_ = std::exchange(other.format_, TPixelFormat::pfDevice);
    hasFormat_ = std::exchange(other.hasFormat_, false);
    customBits_ = std::exchange(other.customBits_, 0);
    masks_ = std::exchange(other.masks_, {});
    stride_ = std::exchange(other.stride_, 0);
    pixels_ = std::move(other.pixels_);
    other.pixels_.clear();
    palette_ = std::move(other.palette_);
    other.palette_.clear();
    bmpInfo_ = std::exchange(other.bmpInfo_, {});
    alpha_ = std::exchange(other.alpha_, false);
    transparentIndex_ = std::exchange(other.transparentIndex_, -1);
}

void TBitmap::Clear() {
    width_ = height_ = 0;
    format_ = TPixelFormat::pfDevice;
    hasFormat_ = false;
    customBits_ = 0;
    masks_ = {};
    stride_ = 0;
    pixels_.clear();
    // clear() alone keeps the capacity; this asks for the memory of a large grid to be given back.
    pixels_.shrink_to_fit();
    palette_.clear();
    bmpInfo_ = {};
    alpha_ = false;
    transparentIndex_ = -1;
}

int TBitmap::BitsPerPixel() const {
    return format_ == TPixelFormat::pfCustom ? customBits_ : BitsPerPixelOf(format_);
}

// Makes a new grid; the caller fills it. Only the grid changes here.
void TBitmap::Allocate(int width, int height, TPixelFormat format, int customBits, bool zeroed) {
    if (width < 0 || height < 0)
        ThrowRangeError();
    const int bits = format == TPixelFormat::pfCustom ? customBits : BitsPerPixelOf(format);
    size_t stride = 0;
    TPixelBytes pixels;
    if (width > 0 && height > 0) {
        CheckGridSize(width, height);
        stride = StrideOf(width, bits);
        const size_t bytes = CheckedMul<size_t>(stride, static_cast<size_t>(height));
        try {
            pixels.resize(bytes);
        } catch (const std::bad_alloc&) {
            throw EOutOfMemory(msg::OutOfMemory);
        } catch (const std::length_error&) {
            throw EOutOfMemory(msg::OutOfMemory);
        }
        // Without zeroed, only the tail of each row is cleared. A 1-bit row 10 pixels wide has a
        // stride of 4 and used = 10 / 8 = 1, so bytes 1 to 3 are zeroed, and the caller then
        // writes pixels 8 and 9 into byte 1.
        if (zeroed) {
            std::memset(pixels.data(), 0, bytes);
        } else {
            // From the byte that holds the last pixel's end: a partial byte's
            // spare bits are zero too.
            const size_t used = static_cast<size_t>(int64_t{width} * bits / 8);
            for (size_t row = 0; row < static_cast<size_t>(height); ++row)
                std::memset(pixels.data() + row * stride + used, 0, stride - used);
        }
    } else {
        // With a width but no height there are no bytes, yet the stride is already set for that
        // width, as SetPixelFormat also does.
        stride = width > 0 ? StrideOf(width, bits) : 0;
    }
    // Every step that can fail is done, so the fields and the pixels change together or not at
    // all.
    width_ = width;
    height_ = height;
    format_ = format;
    customBits_ = format == TPixelFormat::pfCustom ? customBits : 0;
    stride_ = stride;
    pixels_ = std::move(pixels);
}

void TBitmap::SetSize(int width, int height) {
    if (width == width_ && height == height_)
        return;
    if (width < 0 || height < 0)
        ThrowRangeError();
    if (!hasFormat_ && width > 0 && height > 0) {
        format_ = TPixelFormat::pfDevice;
        hasFormat_ = true;
    }
    // Moving the whole state out lets Allocate start from an empty object while the old pixels
    // stay alive for the copy below. If it throws, moving old back restores everything.
    TBitmap old(std::move(*this));
    try {
        Allocate(width, height, old.format_, old.customBits_, false);
    } catch (...) {
        TakePixels(std::move(old));
        throw;
    }
    // Allocate sets only the grid fields, and the move above reset the rest, so they are brought
    // back here before anything is painted.
    hasFormat_ = old.hasFormat_;
    masks_ = old.masks_;
    palette_ = old.palette_;
    bmpInfo_ = old.bmpInfo_;
    alpha_ = old.alpha_;
    transparentIndex_ = old.transparentIndex_;
    if (pixels_.empty())
        return;
    Canvas().FillRect(TRect{0, 0, width_, height_});
    if (old.pixels_.empty())
        return;
    // Old pixels keep their place at the top-left corner; rows share one layout.
    const int rows = std::min(height_, old.height_);
    const int bits = BitsPerPixel();
    // Counted in bits because rows of 1 or 4 bits can end inside a byte. Widening a 1-bit image
    // from 10 to 20 pixels keeps 10 bits: one whole byte, then rest = 2 and mask 0xC0, which takes
    // two old pixels and leaves six freshly filled ones.
    const int64_t keepBits = int64_t{std::min(width_, old.width_)} * bits;
    for (int y = 0; y < rows; ++y) {
        // Both rows are counted from the top, each image applying its own height and stride.
        // Copying the arrays directly would anchor the image at the bottom instead.
        uint8_t* dst = ScanLine(y);
        const uint8_t* src = old.ScanLine(y);
        const size_t whole = static_cast<size_t>(keepBits / 8);
        std::memcpy(dst, src, whole);
        if (const int rest = static_cast<int>(keepBits % 8); rest != 0) {
            // A partial byte of a 1- or 4-bit row: keep the old high bits, the new low ones.
            const uint8_t mask = static_cast<uint8_t>(0xFF00 >> rest);
            dst[whole] = static_cast<uint8_t>((src[whole] & mask) | (dst[whole] & ~mask));
        }
    }
}

// Unlike SetSize, this makes a new grid even when the size is unchanged. Palette, masks, opacity
// flag and transparent index stay as they were.
void TBitmap::SetSizeUnfilled(int width, int height) {
    if (width < 0 || height < 0)
        ThrowRangeError();
    if (!hasFormat_ && width > 0 && height > 0) {
        format_ = TPixelFormat::pfDevice;
        hasFormat_ = true;
    }
    Allocate(width, height, format_, customBits_, false);
}

void TBitmap::SetPixelFormat(TPixelFormat format) {
    if (format == TPixelFormat::pfCustom)
        throw EInvalidGraphic(msg::InvalidPixelFormat);
    // The flag matters: a new image already reads as pfDevice, but choosing pfDevice explicitly
    // must still go on to record the choice.
    if (hasFormat_ && format == format_)
        return;
    if (pixels_.empty()) {
        // No pixels to convert: only the layout (and the stride of a set width) changes.
        format_ = format;
        hasFormat_ = true;
        customBits_ = 0;
        alpha_ = alpha_ && format == TPixelFormat::pf32bit;
        transparentIndex_ = -1;
        stride_ = width_ > 0 ? StrideOf(width_, BitsPerPixelOf(format)) : 0;
        if (format == TPixelFormat::pf4bit)
            SetPalette(DefaultPalette16());
        else if (format == TPixelFormat::pf8bit)
            SetPalette(HalftonePalette256());
        else if (format == TPixelFormat::pf1bit && palette_.size() < 2)
            palette_ = {TRGB{0, 0, 0}, TRGB{255, 255, 255}};
        else if (!IsIndexed(format))
            palette_.clear();
        return;
    }
    // The new image starts with no opacity and no transparent index, so a conversion drops both.
    // Only the BMP header fields are carried over here.
    TBitmap converted;
    converted.bmpInfo_ = bmpInfo_;
    converted.Allocate(width_, height_, format, 0);
    converted.hasFormat_ = true;
    // The 4- and 8-bit palettes are fixed ones, not fitted to the image. A 1-bit target takes the
    // first two entries of the current palette, whatever they are. True-colour targets end with
    // none.
    switch (format) {
    case TPixelFormat::pf1bit:
        if (palette_.size() >= 2)
            converted.palette_.assign(palette_.begin(), palette_.begin() + 2);
        else
            converted.palette_ = {TRGB{0, 0, 0}, TRGB{255, 255, 255}};
        break;
    case TPixelFormat::pf4bit:
        converted.SetPalette(DefaultPalette16());
        break;
    case TPixelFormat::pf8bit:
        converted.SetPalette(HalftonePalette256());
        break;
    default:
        break;
    }
    const bool sameLayout =
        BitsPerPixel() == 24 && converted.BitsPerPixel() == 24 && format_ != TPixelFormat::pfCustom;
    if (sameLayout) {
        converted.pixels_ = pixels_; // device-dependent and 24-bit share one layout
    } else {
        std::vector<uint8_t> row(static_cast<size_t>(width_) * 3);
        // Built after the target's palette is set, since indexed rows are matched against it; one
        // matcher serves all rows.
        TNearestColor matcher(converted.palette_);
        for (int y = 0; y < height_; ++y) {
            ReadRowBGR(*this, y, 0, width_, row.data());
            WriteRowBGR(converted, y, 0, width_, row.data(), &matcher);
        }
    }
    TakePixels(std::move(converted));
}

// Any negative index means none and is stored as -1. The index is not compared with the palette's
// length, so users of it must check, as CompositeOver does.
void TBitmap::SetTransparentIndex(int index) {
    if (index >= 256)
        ThrowRangeError();
    transparentIndex_ = IsIndexed(format_) ? std::max(index, -1) : -1;
}

void TBitmap::CompositeOver(TRGB background) {
    if (transparentIndex_ >= 0) {
        if (static_cast<size_t>(transparentIndex_) < palette_.size())
            palette_[static_cast<size_t>(transparentIndex_)] = background;
        transparentIndex_ = -1;
    }
    if (!alpha_)
        return;
    // Straight opacity, rounded: over white this is what reading the rows as
    // colours gives.
    const uint8_t under[3] = {background.b, background.g, background.r};
    // The test for empty pixels is needed because ScanLine throws on an image with a height but no
    // width.
    for (int y = 0; y < height_ && !pixels_.empty(); ++y) {
        uint8_t* p = ScanLine(y);
        for (int x = 0; x < width_; ++x, p += 4) {
            const unsigned alpha = p[3];
            // Adding 127 rounds to nearest. A channel of 100 at opacity 128 over 255 gives (12800
            // + 32385 + 127) / 255 = 177.
            for (int k = 0; k < 3; ++k)
                p[k] = static_cast<uint8_t>((p[k] * alpha + under[k] * (255u - alpha) + 127) / 255);
            p[3] = 255;
        }
    }
    // Cleared before the conversion, which must see plain 32-bit pixels: they are already blended
    // with the chosen background.
    alpha_ = false;
    SetPixelFormat(TPixelFormat::pf24bit);
}

// The new grid has no palette and no opacity; the BMP header fields survive. The masks are stored
// as given.
void TBitmap::SetCustomLayout(int width, int height, int bitsPerPixel, const TBitFields& masks) {
    if (bitsPerPixel != 16 && bitsPerPixel != 32)
        throw EInvalidGraphic(msg::InvalidPixelFormat);
    TBitmap grid;
    grid.Allocate(width, height, TPixelFormat::pfCustom, bitsPerPixel);
    grid.hasFormat_ = true;
    grid.masks_ = masks;
    grid.bmpInfo_ = bmpInfo_;
    TakePixels(std::move(grid));
}

uint8_t* TBitmap::ScanLine(int row) {
    if (row < 0 || row >= height_ || pixels_.empty())
        throw ERangeError(msg::ScanLineOutOfRange);
    // Rows are stored bottom-up: with a height of 3, row 0 starts at 2 x stride and row 2 at the
    // start of the array. The pointer is good only until the grid is replaced.
    return pixels_.data() + static_cast<size_t>(height_ - 1 - row) * stride_;
}

const uint8_t* TBitmap::ScanLine(int row) const {
    return const_cast<TBitmap*>(this)->ScanLine(row);
}

// Only the 256 limit is checked. A palette shorter than the format's index range is accepted, so a
// pixel may hold an index with no entry.
void TBitmap::SetPalette(std::vector<TRGB> palette) {
    if (palette.size() > 256)
        ThrowRangeError();
    palette_ = std::move(palette);
}

// Made on first use and bound to this object, which owns it.
TCanvas& TBitmap::Canvas() {
    if (!canvas_)
        canvas_ = std::make_unique<TCanvas>(*this);
    return *canvas_;
}

void TBitmap::Assign(const TGraphic* source) {
    if (source == nullptr) {
        Clear();
        return;
    }
    if (source == this)
        return;
    // Catches classes derived from TBitmap too. Only the raster state is taken, so the target
    // keeps its own kind.
    if (const auto* bitmap = dynamic_cast<const TBitmap*>(source)) {
        TBitmap copy(*bitmap);
        TakePixels(std::move(copy));
        return;
    }
    // Any other kind converts itself: GIF and JPEG give their decoded pixels,
    // a metafile draws itself onto a white image of its size.
    TBitmap converted;
    source->AssignTo(converted);
    TakePixels(std::move(converted));
}

void TBitmap::LoadFromStream(TStream& stream) {
    TBitmap loaded;
    ReadBmp(stream, loaded);
    TakePixels(std::move(loaded));
}

void TBitmap::SaveToStream(TStream& stream) const {
    WriteBmp(*this, stream);
}

void TBitmap::Draw(TCanvas& canvas, const TRect& rect) const {
    if (!Empty())
        canvas.StretchBitmap(rect, *this);
}

// Gives a plain TBitmap, so a derived kind has to override this to keep its class.
std::unique_ptr<TGraphic> TBitmap::Clone() const {
    return std::make_unique<TBitmap>(*this);
}

} // namespace vantile
