/*
 * Manages a frame's pixel block, bounds, palette and cached rendering. Pixels take one byte each,
 * and their number is added to the owner's pixelsHeld_ when a block is allocated and taken off
 * when it is released, which lets all frames share one limit. A new size drops the rendering,
 * allocates a zeroed block and may widen the logical screen. CopyFrom clears the frame before it
 * takes over another's content.
 */
#include "formats/gif/SubImage.h"

#include "formats/gif/GIFGraphic.h"
#include "platform/CheckedMath.h"
#include "platform/Errors.h"
#include "platform/Stream.h"

#include <algorithm>
#include <new>

namespace vantile::GIFImage {

TGIFSubImage::TGIFSubImage(TGIFImage& owner)
    : TGIFItem(owner), localColors_(*this), extensions_(owner) {}

TGIFSubImage::~TGIFSubImage() {
    // The extensions may still reach this frame while they go.
    extensions_.Clear();
    ReleasePixels();
}

// The old block is released first, so a frame that is only resized does not count against the
// limit twice. A width or height of 0 leaves no pixels and raises no error.
void TGIFSubImage::AllocatePixels() {
    ReleasePixels();
    const int width = Width(), height = Height();
    if (width == 0 || height == 0)
        return;
    TBitmap::CheckGridSize(width, height);
    // All frames of an image count against the raster limit together, so a
    // small file cannot ask for many large frames.
    const int64_t count = int64_t{width} * height;
    int64_t& held = Owner().pixelsHeld_;
    // With a limit of 100 and 60 held, a frame of 8 x 5 passes because the sum is exactly 100; one
    // more pixel is refused.
    if (held + count > TBitmap::MaxPixels())
        throw EOutOfMemory(
            FormatMessage(msg::FramesTooLarge, static_cast<long long>(TBitmap::MaxPixels())));
    try {
        pixels_.assign(static_cast<size_t>(count), 0);
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory(vantile::msg::OutOfMemory);
    } catch (const std::length_error&) {
        throw EOutOfMemory(vantile::msg::OutOfMemory);
    }
    // Added only once the block exists: after a failed assign pixels_ is still empty, and the next
    // release subtracts nothing.
    held += count;
}

// Subtracts the size of the block itself, not width times height, so it stays right when
// SetFrameBounds has already stored the new size, and a second call changes nothing.
void TGIFSubImage::ReleasePixels() {
    Owner().pixelsHeld_ -= static_cast<int64_t>(pixels_.size());
    pixels_.clear();
    pixels_.shrink_to_fit();
}

void TGIFSubImage::DropRendering() const {
    raster_.reset();
    mask_.reset();
    maskPending_ = true;
}

void TGIFSubImage::SetFrameBounds(int left, int top, int width, int height) {
    // All four values are converted before one is stored, so a conversion that throws leaves the
    // descriptor as it was.
    const auto newLeft = CheckedCast<uint16_t>(left);
    const auto newTop = CheckedCast<uint16_t>(top);
    const auto newWidth = CheckedCast<uint16_t>(width);
    const auto newHeight = CheckedCast<uint16_t>(height);
    const bool resized = newWidth != descriptor_.width || newHeight != descriptor_.height;
    descriptor_.left = newLeft;
    descriptor_.top = newTop;
    descriptor_.width = newWidth;
    descriptor_.height = newHeight;
    if (resized) {
        DropRendering();
        AllocatePixels();
    }
    TLogicalScreenDescriptor& screen = Owner().Header().ScreenDescriptor();
    bool warned = false;
    // The sum is an int and cannot wrap at 16 bits. With left 300 and width 40, a screen 320 wide
    // grows to 340 with a warning; a screen of width 0 has no size yet and grows silently.
    if (left + width > screen.width) {
        if (screen.width >= 1) {
            ReportWarning(msg::WidthTooSmall);
            warned = true;
        }
        screen.width = CheckedCast<uint16_t>(left + width);
        Owner().DropCachedRaster();
    }
    if (top + height > screen.height) {
        if (screen.height > 0) {
            ReportWarning(msg::HeightTooSmall);
            warned = true;
        }
        screen.height = CheckedCast<uint16_t>(top + height);
        Owner().DropCachedRaster();
    }
    if (warned)
        ReportWarning(msg::ExceedsScreen);
}

void TGIFSubImage::SetInterlaced(bool interlaced) {
    descriptor_.packed =
        static_cast<uint8_t>(interlaced ? descriptor_.packed | 0x40 : descriptor_.packed & ~0x40);
}

bool TGIFSubImage::Empty() const {
    return pixels_.empty() || Width() == 0 || Height() == 0;
}

uint8_t* TGIFSubImage::ScanLine(int y) {
    if (y < 0 || y >= Height())
        throw GIFException(msg::InvalidPixelCoordinates);
    if (pixels_.empty())
        AllocatePixels();
    // Still empty after AllocatePixels means the width is 0, since a height of 0 has already
    // failed the check of y.
    if (pixels_.empty())
        throw GIFException(msg::ImageIsEmpty);
    return pixels_.data() + static_cast<size_t>(y) * static_cast<size_t>(Width());
}

uint8_t* TGIFSubImage::PixelAddress(int x, int y) {
    if (x < 0 || x >= Width())
        throw GIFException(msg::InvalidPixelCoordinates);
    return ScanLine(y) + x;
}

const TGIFColorMap& TGIFSubImage::ActiveColorMap() const {
    if (localColors_.Count() > 0)
        return localColors_;
    const TGIFColorMap& global = Owner().Header().GlobalColors();
    return global.Count() > 0 ? global : localColors_;
}

int TGIFSubImage::RequiredVersion() const {
    return localColors_.Sorted() || extensions_.Count() > 0 ? kVersion89a : kVersion87a;
}

void TGIFSubImage::Clear() {
    // Goes first for the same reason as in the destructor. controlExtension_ does not own its
    // target, so it must be reset once the list is cleared.
    extensions_.Clear();
    localColors_.Clear();
    ReleasePixels();
    descriptor_.width = 0;
    descriptor_.height = 0;
    isTransparent_ = false;
    controlExtension_ = nullptr;
    paletteCache_.reset();
    DropRendering();
}

void TGIFSubImage::CopyFrom(const TGIFSubImage& other) {
    if (&other == this)
        return;
    Clear();
    // A frame that holds only extensions copies as an empty frame.
    if (other.Empty())
        return;
    descriptor_ = other.descriptor_;
    isTransparent_ = other.isTransparent_;
    // Needs the copied descriptor, which sets the size of the block that the other frame's pixels
    // are copied into.
    AllocatePixels();
    std::copy(other.pixels_.begin(), other.pixels_.end(), pixels_.begin());
    localColors_.CopyFrom(other.localColors_);
    // Written out and read back, each extension becomes a new object of its
    // own class, and the first graphic control extension this frame's own.
    TMemoryStream blocks;
    other.extensions_.SaveToStream(blocks);
    blocks.SetPosition(0);
    extensions_.LoadFromStream(blocks, *this);
    if (other.raster_)
        raster_ = std::make_unique<TBitmap>(*other.raster_);
}

TPaletteValue TGIFSubImage::Palette() const {
    if (raster_ && !raster_->Palette().empty())
        return raster_->Palette();
    if (paletteCache_)
        return paletteCache_;
    if (Owner().DoDither())
        return ColorCube216(); // dithered frames are rendered through the cube
    if (localColors_.Count() > 0) {
        // Only the local table's palette is cached; the colour cube and the image's palette are
        // asked for again on each call, so they follow changes in the owner.
        paletteCache_ = localColors_.ExportPalette();
        return paletteCache_;
    }
    return Owner().Palette();
}

void TGIFSubImage::SetPalette(TPaletteValue palette) {
    if (palette == paletteCache_)
        return;
    paletteCache_ = std::move(palette);
    // A raster already drawn with an equal palette is kept; clearing the palette drops the raster
    // in every case.
    if (raster_ && (!paletteCache_ || raster_->Palette() != *paletteCache_))
        raster_.reset();
}

} // namespace vantile::GIFImage
