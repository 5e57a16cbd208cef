// The GIF image: the graphic kind that holds a GIF file as its header and
// frames, converts to and from raster images, and reads and writes GIF files.
#pragma once

#include "formats/gif/Items.h"
#include "formats/gif/SubImage.h"
#include "formats/gif/reduce/ReductionSettings.h"
#include "image/Bitmap.h"
#include "image/Graphic.h"

#include <memory>

namespace vantile::GIFImage {

// Paint option bits that rendering reads: dither frames (0x200), but only on a
// display of at most 256 colours (0x400).
inline constexpr uint16_t kPaintDither = 0x0200;
inline constexpr uint16_t kPaintDitherOnPaletteDisplay = 0x0400;
// The options every image starts with; of these only the two dithering bits
// are read here (the others steer drawing and animation, which are not built).
inline constexpr uint16_t kDefaultPaintOptions = 0x060F;
// Whether the display shows at most 256 colours; the device here is 24-bit.
inline constexpr bool kPaletteDisplay = kDeviceBitsPerPixel < 9;

class TGIFImage final : public TGraphic {
public:
    // Takes its reduction method, dithering and palette bits from the
    // process-wide settings as they are now.
    TGIFImage();
    ~TGIFImage() override;
    TGIFImage(const TGIFImage&) = delete;
    TGIFImage& operator=(const TGIFImage&) = delete;

    static const TGraphicClass& ClassInfo();
    const TGraphicClass& Class() const override { return ClassInfo(); }

    // The logical screen's size.
    int Width() const override { return header_.ScreenDescriptor().width; }
    int Height() const override { return header_.ScreenDescriptor().height; }
    // "Image width too small for contained frames" below a frame's right edge.
    void SetWidth(int width);
    void SetHeight(int height);

    TGIFHeader& Header() { return header_; }
    const TGIFHeader& Header() const { return header_; }
    TGIFImageList& Frames() { return frames_; }
    const TGIFImageList& Frames() const { return frames_; }
    bool HasFrames() const { return frames_.Count() > 0; }

    // Appends a frame as it is, or a new frame copied from a graphic; returns its index.
    int AddFrame(std::unique_ptr<TGIFSubImage> frame);
    int AddFrame(const TGraphic& graphic);
    // No frames, an empty global table and a 0 x 0 screen.
    void ClearImage();

    // Becomes a copy of another GIF image (with its reduction method and
    // dithering, reporting warnings to the source's handler and left without a
    // handler of its own), or holds one frame made from any other graphic;
    // null empties.
    void CopyFrom(const TGraphic* source);
    // The target becomes the raster form of the first frame (empty without frames).
    void CopyTo(TBitmap& target) const;
    void AssignTo(TBitmap& target) const override { CopyTo(target); }
    // The first frame on the logical screen, made on first use; null without
    // frames. What the frame does not cover of the screen is transparent.
    const TBitmap* ImageRaster() const;

    // The image's palette: the rendering's, the cached one, the colour cube
    // when dithering, the global table's, none without frames, else the first
    // frame's. "No global or local color table defined" when nothing has one.
    TPaletteValue Palette() const;
    void SetPalette(TPaletteValue palette);
    // Frames are rendered through the colour cube with error diffusion.
    bool DoDither() const;

    // Reads a GIF file from the stream's position. On failure the stream goes
    // back to where the file began and the image keeps what was read.
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) const override;
    void Draw(TCanvas& canvas, const TRect& rect) const override;
    std::unique_ptr<TGraphic> Clone() const override;

    // Passes a warning to WarningHandler when one is set.
    virtual void Warning(const void* sender, int severity, const std::string& message) const;
    TWarningHandler WarningHandler;

    // How a raster image of more than 8 bits per pixel becomes a frame.
    ReductionMethod Reduction = ReductionMethodSetting.load();
    DitherKind Dither = DitherKindSetting.load();
    int PaletteBits = PaletteBitsSetting.load();
    uint16_t PaintOptions = kDefaultPaintOptions;
    // Renders each frame as soon as it is read.
    bool RenderOnLoad = false;

private:
    friend class TGIFSubImage;
    void DropCachedRaster() const { cachedRaster_.reset(); }

    TGIFHeader header_;
    TGIFImageList frames_;
    mutable std::unique_ptr<TBitmap> cachedRaster_;
    mutable TPaletteValue paletteCache_;
    mutable bool resolvingPalette_ = false;
    // Pixels held by the frames made for this image, against the raster limit.
    int64_t pixelsHeld_ = 0;
};

} // namespace vantile::GIFImage
