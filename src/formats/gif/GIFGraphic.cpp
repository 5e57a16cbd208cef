/*
 * Keeps a GIF image as a header and a list of frames, and moves it between streams, other graphics
 * and a canvas. Loading and copying both start from ClearImage, then fill the header before the
 * frames. Two caches sit beside that data: a raster of the first frame and a palette. Changing the
 * screen size or adding a frame drops the raster, and a new palette drops it unless the raster
 * already uses those colours. Frames keep a link to their image, so copying builds new frames for
 * the target.
 */
#include "formats/gif/GIFGraphic.h"

#include "platform/CheckedMath.h"
#include "platform/Stream.h"

namespace vantile::GIFImage {

void ReportImageWarning(const TGIFImage& image, const void* sender, const char* message) {
    image.Warning(sender, kWarningSeverity, message);
}

TGIFImage::TGIFImage() : header_(*this), frames_(*this) {
    ClearImage();
}

// Members are destroyed in reverse order of declaration, so without this clear the cached raster
// and palette would already be gone when the frames are released.
TGIFImage::~TGIFImage() {
    // Frames reach back into the image while they go.
    frames_.Clear();
}

const TGraphicClass& TGIFImage::ClassInfo() {
    static const TGraphicClass info{"TGIFImage", [] { return std::make_unique<TGIFImage>(); }};
    return info;
}

void TGIFImage::Warning(const void* sender, int severity, const std::string& message) const {
    if (WarningHandler)
        WarningHandler(sender, severity, message);
}

void TGIFImage::SetWidth(int width) {
    // Every frame is checked before anything changes, so a refused width leaves the image as it
    // was. With a frame at left 10 and 50 wide, 60 is accepted and 59 throws.
    for (const auto& frame : frames_)
        if (width < frame->Left() + frame->Width())
            throw GIFException(msg::WidthTooSmall);
    const auto value = CheckedCast<uint16_t>(width);
    if (value == header_.ScreenDescriptor().width)
        return;
    header_.ScreenDescriptor().width = value;
    cachedRaster_.reset();
}

void TGIFImage::SetHeight(int height) {
    for (const auto& frame : frames_)
        if (height < frame->Top() + frame->Height())
            throw GIFException(msg::HeightTooSmall);
    const auto value = CheckedCast<uint16_t>(height);
    if (value == header_.ScreenDescriptor().height)
        return;
    header_.ScreenDescriptor().height = value;
    cachedRaster_.reset();
}

int TGIFImage::AddFrame(std::unique_ptr<TGIFSubImage> frame) {
    const int index = frames_.Add(std::move(frame));
    cachedRaster_.reset();
    return index;
}

int TGIFImage::AddFrame(const TGraphic& graphic) {
    // The frame joins the list only after its copy succeeds, so a failed conversion adds nothing.
    auto frame = std::make_unique<TGIFSubImage>(*this);
    frame->CopyFrom(graphic);
    return AddFrame(std::move(frame));
}

void TGIFImage::ClearImage() {
    cachedRaster_.reset();
    frames_.Clear();
    header_.GlobalColors().Clear();
    header_.ScreenDescriptor().width = 0;
    header_.ScreenDescriptor().height = 0;
    header_.PrepareHeader();
    SetPalette(std::nullopt);
}

bool TGIFImage::DoDither() const {
    // The default options 0x060F contain both bits, so the result then hangs on kPaletteDisplay,
    // which is false at 24 bits: no dithering. Clearing 0x0400 leaves 0x020F, which dithers on any
    // display.
    return (PaintOptions & kPaintDither) != 0 &&
           ((PaintOptions & kPaintDitherOnPaletteDisplay) == 0 || kPaletteDisplay);
}

TPaletteValue TGIFImage::Palette() const {
    // A frame without a table asks the image, which asks its first frame.
    if (resolvingPalette_)
        throw GIFException(msg::NoColorTable);
    resolvingPalette_ = true;
    // Resets the flag on every way out, a throw from the nested lookup included; otherwise one
    // failed lookup would make all later ones throw.
    struct TGuard {
        bool& flag;
        ~TGuard() { flag = false; }
    } guard{resolvingPalette_};
    if (cachedRaster_ && !cachedRaster_->Palette().empty())
        return cachedRaster_->Palette();
    // Tested before dithering, so a palette given to SetPalette wins over the colour cube.
    if (paletteCache_)
        return paletteCache_;
    if (DoDither())
        return ColorCube216(); // dithered frames are rendered through the cube
    if (header_.GlobalColors().Count() > 0) {
        paletteCache_ = header_.GlobalColors().ExportPalette();
        return paletteCache_;
    }
    if (!HasFrames())
        return std::nullopt;
    return frames_[0].Palette();
}

void TGIFImage::SetPalette(TPaletteValue palette) {
    if (palette == paletteCache_)
        return;
    paletteCache_ = std::move(palette);
    if (cachedRaster_ && (!paletteCache_ || cachedRaster_->Palette() != *paletteCache_))
        cachedRaster_.reset();
}

void TGIFImage::CopyFrom(const TGraphic* source) {
    if (source == this)
        return;
    if (source == nullptr) {
        ClearImage();
        return;
    }
    ClearImage();
    if (const auto* other = dynamic_cast<const TGIFImage*>(source)) {
        // Warnings of the copy go to the source's handler; the copy is left
        // without one.
        WarningHandler = other->WarningHandler;
        // The destructor clears the handler even when copying a frame throws.
        struct TDropHandler {
            TWarningHandler& handler;
            ~TDropHandler() { handler = nullptr; }
        } dropHandler{WarningHandler};
        header_.CopyFrom(other->header_);
        PaintOptions = other->PaintOptions;
        Reduction = other->Reduction;
        Dither = other->Dither;
        for (const auto& sourceFrame : other->frames_) {
            auto frame = std::make_unique<TGIFSubImage>(*this);
            frame->CopyFrom(*sourceFrame);
            AddFrame(std::move(frame));
        }
        return;
    }
    // A frame that fails halfway is discarded with its error.
    AddFrame(*source);
}

void TGIFImage::LoadFromStream(TStream& stream) {
    ClearImage();
    const int64_t start = stream.Position();
    try {
        header_.LoadFromStream(stream);
        frames_.LoadFromStream(stream, *this);
        TGIFTrailer(*this).LoadFromStream(stream);
    } catch (...) {
        // The caller gets the stream back at the file's first byte, and the bare throw passes on
        // the original exception unchanged.
        stream.SetPosition(start);
        throw;
    }
}

void TGIFImage::SaveToStream(TStream& stream) const {
    header_.SaveToStream(stream);
    frames_.SaveToStream(stream);
    stream.WriteU8(kTrailer);
}

void TGIFImage::Draw(TCanvas& canvas, const TRect& rect) const {
    if (const TBitmap* raster = ImageRaster(); raster != nullptr)
        raster->Draw(canvas, rect);
}

std::unique_ptr<TGraphic> TGIFImage::Clone() const {
    auto copy = std::make_unique<TGIFImage>();
    copy->CopyFrom(this);
    return copy;
}

} // namespace vantile::GIFImage
