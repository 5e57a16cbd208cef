// One frame of a GIF image: its image descriptor, local colour table, pixel
// indices and the extensions read before it, with the raster image it renders
// to and the conversions between frames and raster images.
#pragma once

#include "formats/gif/ColorMap.h"
#include "formats/gif/Extensions.h"
#include "formats/gif/Items.h"
#include "image/Bitmap.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace vantile {
class TGraphic;
} // namespace vantile

namespace vantile::GIFImage {

// The 10-byte image descriptor, field by field.
struct TImageDescriptor {
    uint8_t separator = kImageSeparator;
    uint16_t left = 0;
    uint16_t top = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    // Bit 7 local table present, bit 6 interlaced, bit 5 sort flag, bits 3-4
    // reserved, bits 0-2 table size.
    uint8_t packed = 0;
};

class TGIFSubImage final : public TGIFItem {
public:
    explicit TGIFSubImage(TGIFImage& owner);
    ~TGIFSubImage() override;

    // --- bounds and pixels ---
    const TImageDescriptor& Descriptor() const { return descriptor_; }
    int Left() const { return descriptor_.left; }
    int Top() const { return descriptor_.top; }
    int Width() const { return descriptor_.width; }
    int Height() const { return descriptor_.height; }
    void SetLeft(int left) { SetFrameBounds(left, Top(), Width(), Height()); }
    void SetTop(int top) { SetFrameBounds(Left(), top, Width(), Height()); }
    void SetWidth(int width) { SetFrameBounds(Left(), Top(), width, Height()); }
    void SetHeight(int height) { SetFrameBounds(Left(), Top(), Width(), height); }
    // A new size drops the raster, the mask and the pixels for a zero-filled
    // block; a frame reaching beyond the logical screen widens the screen.
    void SetFrameBounds(int left, int top, int width, int height);
    bool Interlaced() const { return (descriptor_.packed & 0x40) != 0; }
    void SetInterlaced(bool interlaced);
    // No pixels, or a width or height of 0.
    bool Empty() const;

    // Width x height colour indices, rows top to bottom (empty when none).
    std::span<uint8_t> Pixels() { return pixels_; }
    std::span<const uint8_t> Pixels() const { return pixels_; }
    // "Invalid pixel coordinates" outside the frame, "Image is empty" for a
    // frame of no pixels.
    uint8_t* ScanLine(int y);
    uint8_t* PixelAddress(int x, int y);

    // --- colours and extensions ---
    TGIFLocalColorMap& LocalColors() { return localColors_; }
    const TGIFLocalColorMap& LocalColors() const { return localColors_; }
    // The local table when it has entries, else the global one when it has
    // entries, else the (empty) local table.
    const TGIFColorMap& ActiveColorMap() const;
    TGIFExtensionList& Extensions() { return extensions_; }
    const TGIFExtensionList& Extensions() const { return extensions_; }
    bool IsTransparent() const { return isTransparent_; }
    void SetIsTransparent(bool transparent) { isTransparent_ = transparent; }
    // The first graphic control extension made for this frame, or null.
    TGIFGraphicControlExtension* ControlExtension() const { return controlExtension_; }
    void SetControlExtension(TGIFGraphicControlExtension* extension) {
        controlExtension_ = extension;
    }
    // 89a when the local table is sorted or the frame has extensions.
    int RequiredVersion() const override;

    // The frame's palette: the rendered raster's, the cached one, the colour
    // cube when the image dithers, the local table's, else the image's.
    TPaletteValue Palette() const;
    // Replacing the palette drops a rendering made with another one.
    void SetPalette(TPaletteValue palette);

    // Frees extensions, table and pixels; the frame becomes 0 x 0.
    void Clear();
    // A copy of another frame; a frame without pixels copies as an empty frame.
    void CopyFrom(const TGIFSubImage& other);
    // Rebuilds the frame from a raster image (reduced to a palette when it has
    // more than 8 bits per pixel) or from any other graphic.
    void CopyFrom(const TGraphic& source);
    // Makes the frame's transparency from a mask image whose non-zero pixels
    // mark transparent pixels: a black entry is added as the transparent colour.
    void ApplyMask(const TBitmap& mask);

    // --- rendering ---
    // The raster image of the frame (rendered on first use), or null when empty.
    const TBitmap* FrameRaster() const;
    void CopyTo(TBitmap& target) const;
    // The transparency mask made while rendering (1 bit, set = transparent), or null.
    const TBitmap* Mask() const { return mask_.get(); }

    // --- stream ---
    // The extensions, then (unless empty) the descriptor, the local table and
    // the pixels coded with LZW.
    void SaveToStream(TStream& stream) const override;
    void LoadFromStream(TStream& stream) override;

private:
    // Zero-filled pixels for the frame's size, counted with the image's other frames.
    void AllocatePixels();
    void ReleasePixels();
    void DropRendering() const;
    void DecodePixels(TStream& stream);
    void ImportRaster(const TBitmap& source);
    void ImportGraphic(const TGraphic& source);
    std::unique_ptr<TBitmap> RenderFrame() const;
    std::unique_ptr<TBitmap> RenderFrameDithered() const;
    uint8_t PreparedPacked() const;

    TImageDescriptor descriptor_;
    TGIFLocalColorMap localColors_;
    std::vector<uint8_t> pixels_;
    bool isTransparent_ = false;
    TGIFGraphicControlExtension* controlExtension_ = nullptr;
    // Caches, rebuilt on demand.
    mutable std::unique_ptr<TBitmap> raster_;
    mutable std::unique_ptr<TBitmap> mask_;
    mutable bool maskPending_ = true;
    mutable TPaletteValue paletteCache_;
    // Last, so that extensions go first and may still reach the fields above.
    TGIFExtensionList extensions_;
};

// The frames of an image, in file order.
class TGIFImageList final : public TGIFList<TGIFSubImage> {
public:
    using TGIFList::TGIFList;
    // Reads frames up to the trailer (which stays in the stream).
    void LoadFromStream(TStream& stream, TGIFImage& image);
};

} // namespace vantile::GIFImage
