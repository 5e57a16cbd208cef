// Between GIF frames and raster images: a frame renders to an 8-bit image with
// its colour table as palette and its transparent colour as the transparent
// entry; a raster image becomes a frame, reduced to a palette first when it
// has more than 8 bits per pixel, its transparent entry kept.
#include "formats/gif/GIFGraphic.h"
#include "formats/gif/SubImage.h"
#include "formats/gif/reduce/BuildIndexedImage.h"
#include "formats/gif/reduce/ColorLookup.h"
#include "formats/gif/reduce/DIB.h"
#include "formats/gif/reduce/Ditherers.h"
#include "image/Canvas.h"
#include "image/PixelRows.h"

#include <algorithm>
#include <array>

namespace vantile::GIFImage {

namespace {

// A 1-bit mask, one row per frame row, set bits marking transparent pixels.
class TMaskBuilder {
public:
    TMaskBuilder(int width, int height) : mask_(std::make_unique<TBitmap>()) {
        mask_->SetPixelFormat(TPixelFormat::pf1bit);
        mask_->SetPalette(std::vector<TRGB>{{0, 0, 0}, {255, 255, 255}});
        mask_->SetSize(width, height);
        for (int y = 0; y < height; ++y)
            std::fill_n(mask_->ScanLine(y), mask_->Stride(), uint8_t{0});
    }
    // Leftmost pixel in the most significant bit.
    void Set(uint8_t* row, int x) {
        row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        any_ = true;
    }
    uint8_t* Row(int y) { return mask_->ScanLine(y); }
    // The mask when at least one pixel is transparent.
    std::unique_ptr<TBitmap> Take() { return any_ ? std::move(mask_) : nullptr; }

private:
    std::unique_ptr<TBitmap> mask_;
    bool any_ = false;
};

std::vector<TRGB> PaletteOrEmpty(const TPaletteValue& palette) {
    return palette ? *palette : std::vector<TRGB>{};
}

// The entry that stands for the screen a frame does not cover: the frame's
// transparent entry, else the first one none of its pixels uses (the palette
// grows to reach it); -1 when a frame without one uses all 256.
int UncoveredEntry(const TBitmap* frame, std::vector<TRGB>& palette) {
    if (frame != nullptr && frame->TransparentIndex() >= 0)
        return frame->TransparentIndex();
    std::array<bool, 256> used{};
    if (frame != nullptr) {
        std::vector<uint8_t> indices(static_cast<size_t>(frame->Width()));
        for (int y = 0; y < frame->Height(); ++y) {
            ReadRowIndices(*frame, y, 0, frame->Width(), indices.data());
            for (const uint8_t index : indices)
                used[index] = true;
        }
    }
    const auto unused = std::ranges::find(used, false);
    if (unused == used.end())
        return -1;
    const auto entry = static_cast<size_t>(unused - used.begin());
    if (entry >= palette.size())
        palette.resize(entry + 1);
    return static_cast<int>(entry);
}

} // namespace

// --- frame to raster ---------------------------------------------------------

const TBitmap* TGIFSubImage::FrameRaster() const {
    if (raster_)
        return raster_.get();
    if (Empty())
        return nullptr;
    raster_ = Owner().DoDither() ? RenderFrameDithered() : RenderFrame();
    return raster_.get();
}

void TGIFSubImage::CopyTo(TBitmap& target) const {
    target.Assign(FrameRaster());
}

std::unique_ptr<TBitmap> TGIFSubImage::RenderFrame() const {
    auto raster = std::make_unique<TBitmap>();
    const int width = Width(), height = Height();
    const std::vector<TRGB> palette = PaletteOrEmpty(Palette());
    std::unique_ptr<TMaskBuilder> mask;
    int transparent = -1;
    if (maskPending_ && isTransparent_ && controlExtension_ != nullptr) {
        transparent = controlExtension_->TransparentColorIndex();
        mask = std::make_unique<TMaskBuilder>(width, height);
    }
    maskPending_ = false;
    {
        TDIBWriter writer(*raster, palette, height, width, TPixelFormat::pf8bit);
        for (int y = 0; y < height; ++y) {
            const uint8_t* source = pixels_.data() + static_cast<size_t>(y) * width;
            std::copy_n(source, width, writer.RowPointer(y));
            if (!mask)
                continue;
            uint8_t* maskRow = mask->Row(y);
            for (int x = 0; x < width; ++x)
                if (source[x] == transparent)
                    mask->Set(maskRow, x);
        }
    }
    if (mask)
        mask_ = mask->Take();
    // The transparent colour is the raster's transparent entry.
    if (isTransparent_ && controlExtension_ != nullptr)
        raster->SetTransparentIndex(controlExtension_->TransparentColorIndex());
    return raster;
}

std::unique_ptr<TBitmap> TGIFSubImage::RenderFrameDithered() const {
    auto raster = std::make_unique<TBitmap>();
    const int width = Width(), height = Height();
    // Pixel values beyond the table read as black, as the table padded to 256.
    std::array<TRGB, 256> colors{};
    const auto entries = ActiveColorMap().Entries();
    std::copy(entries.begin(), entries.end(), colors.begin());
    TNetscapeColorLookup lookup;
    TFloydSteinbergDitherer ditherer(width, lookup);
    const std::vector<TRGB> palette = PaletteOrEmpty(Palette());
    std::unique_ptr<TMaskBuilder> mask;
    int transparent = -1;
    uint8_t transparentOut = 0;
    if (maskPending_ && isTransparent_ && controlExtension_ != nullptr) {
        transparent = controlExtension_->TransparentColorIndex();
        const TRGB color = colors[static_cast<size_t>(transparent)];
        TRGB matched;
        transparentOut = TNetscapeColorLookup::Map(color.r, color.g, color.b, matched);
        mask = std::make_unique<TMaskBuilder>(width, height);
    }
    maskPending_ = false;
    {
        TDIBWriter writer(*raster, palette, height, width, TPixelFormat::pf8bit);
        for (int y = 0; y < height; ++y) {
            const uint8_t* source = pixels_.data() + static_cast<size_t>(y) * width;
            uint8_t* out = writer.RowPointer(y);
            uint8_t* maskRow = mask ? mask->Row(y) : nullptr;
            if (mask)
                std::fill_n(out, width, transparentOut);
            // The ditherer runs serpentine: each row from its own start column.
            for (int x = ditherer.Column(); x >= 0 && x < width; x = ditherer.Column()) {
                if (mask && source[x] == transparent) {
                    mask->Set(maskRow, x);
                    ditherer.SkipPixel();
                    continue;
                }
                const TRGB color = colors[source[x]];
                TRGB matched;
                out[x] = ditherer.DitherPixel(color.r, color.g, color.b, matched);
            }
            ditherer.StartNextRow();
        }
    }
    if (mask)
        mask_ = mask->Take();
    return raster;
}

// --- raster to frame ---------------------------------------------------------

void TGIFSubImage::CopyFrom(const TGraphic& source) {
    if (const auto* bitmap = dynamic_cast<const TBitmap*>(&source))
        ImportRaster(*bitmap);
    else
        ImportGraphic(source);
}

void TGIFSubImage::ImportRaster(const TBitmap& source) {
    Clear();
    if (source.Empty())
        return;
    // In an image just emptied this makes the logical screen the source's size.
    SetWidth(source.Width());
    SetHeight(source.Height());
    if (IsIndexed(source.PixelFormat())) {
        raster_ = std::make_unique<TBitmap>(source);
    } else {
        // The reduction converts its source to 24-bit; the caller's image stays as it is.
        TBitmap copy(source);
        const TGIFImage& image = Owner();
        raster_ = std::make_unique<TBitmap>(
            BuildIndexedImage(copy, image.Reduction, image.Dither, image.PaletteBits));
    }
    TPixelFormat format = raster_->PixelFormat();
    if (!IsIndexed(format))
        format = TPixelFormat::pf24bit;
    TDIBReader rows(*raster_, format);
    const int width = Width(), height = Height();
    if (format != TPixelFormat::pf24bit) {
        localColors_.ImportPalette(raster_->Palette());
        for (int y = 0; y < height; ++y)
            ReadRowIndices(*raster_, y, 0, width, ScanLine(y));
        // The image's transparent entry stays the frame's transparent colour.
        if (const int transparent = source.TransparentIndex();
            transparent >= 0 && transparent < localColors_.Count()) {
            auto control = std::make_unique<TGIFGraphicControlExtension>(*this);
            control->SetTransparent(true);
            control->SetTransparentColorIndex(transparent);
            extensions_.Add(std::move(control));
        }
    } else {
        // Each distinct colour takes the next entry in order of first
        // appearance. The colours met last are looked at first.
        localColors_.Clear();
        std::array<TRGB, 8> recent{};
        std::array<uint8_t, 8> recentIndex{};
        int recentCount = 0, recentNext = 0;
        for (int y = 0; y < height; ++y) {
            const uint8_t* bgr = rows.RowPointer(y);
            uint8_t* out = ScanLine(y);
            for (int x = 0; x < width; ++x, bgr += 3) {
                const TRGB color{bgr[2], bgr[1], bgr[0]};
                int found = -1;
                for (int i = 0; i < recentCount && found < 0; ++i)
                    if (recent[static_cast<size_t>(i)] == color)
                        found = recentIndex[static_cast<size_t>(i)];
                if (found < 0) {
                    found = localColors_.AddUniqueColor(color);
                    recent[static_cast<size_t>(recentNext)] = color;
                    recentIndex[static_cast<size_t>(recentNext)] = static_cast<uint8_t>(found);
                    recentNext = (recentNext + 1) % 8;
                    recentCount = std::min(recentCount + 1, 8);
                }
                out[x] = static_cast<uint8_t>(found);
            }
        }
    }
}

void TGIFSubImage::ApplyMask(const TBitmap& mask) {
    localColors_.SortByUse();
    const int count = localColors_.Count();
    // A full table has no entry left for the transparent colour.
    if (count < 1 || count > 255)
        return;
    const int transparent = localColors_.AddColor(TRGB{0, 0, 0});
    const int width = std::min(Width(), mask.Width());
    const int height = std::min(Height(), mask.Height());
    std::vector<uint8_t> maskRow(static_cast<size_t>(std::max(width, 0)) * 3);
    const bool indexed = IsIndexed(mask.PixelFormat());
    bool used = false;
    for (int y = 0; y < height; ++y) {
        if (indexed)
            ReadRowIndices(mask, y, 0, width, maskRow.data());
        else
            ReadRowBGR(mask, y, 0, width, maskRow.data());
        uint8_t* row = ScanLine(y);
        for (int x = 0; x < width; ++x) {
            const bool marked = indexed ? maskRow[static_cast<size_t>(x)] != 0
                                        : (maskRow[3 * static_cast<size_t>(x)] |
                                           maskRow[3 * static_cast<size_t>(x) + 1] |
                                           maskRow[3 * static_cast<size_t>(x) + 2]) != 0;
            if (marked) {
                row[x] = static_cast<uint8_t>(transparent);
                used = true;
            }
        }
    }
    if (!used) {
        localColors_.DeleteColor(transparent);
        return;
    }
    auto control = std::make_unique<TGIFGraphicControlExtension>(*this);
    control->SetTransparent(true);
    control->SetTransparentColorIndex(transparent);
    extensions_.Add(std::move(control));
}

void TGIFSubImage::ImportGraphic(const TGraphic& source) {
    Clear();
    if (source.Empty())
        return;
    // Kinds that hold pixels give them; the others draw themselves.
    TBitmap raster;
    source.AssignTo(raster);
    ImportRaster(raster);
}

// --- image to raster ---------------------------------------------------------

const TBitmap* TGIFImage::ImageRaster() const {
    if (!HasFrames())
        return nullptr;
    if (cachedRaster_)
        return cachedRaster_.get();
    const TGIFSubImage& first = frames_[0];
    auto raster = std::make_unique<TBitmap>();
    // Only the first frame takes part. A frame that covers the screen exactly
    // is the picture, its transparent entry kept. Any other is put at its
    // place, clipped to the screen, and the screen around it is transparent,
    // as browsers show it: an 8-bit picture in the frame's colours whose
    // transparent entry fills what the frame leaves. A frame without a
    // transparent entry that uses all 256 leaves the screen white instead.
    if (first.Left() == 0 && first.Top() == 0 && first.Width() == Width() &&
        first.Height() == Height()) {
        raster->Assign(first.FrameRaster());
    } else {
        const TBitmap* frame = first.FrameRaster();
        std::vector<TRGB> palette = frame != nullptr ? frame->Palette() : PaletteOrEmpty(Palette());
        const int columns = frame != nullptr ? std::min(frame->Width(), Width() - first.Left()) : 0;
        const int rows = frame != nullptr ? std::min(frame->Height(), Height() - first.Top()) : 0;
        // A frame larger than the screen may still cover all of it.
        const bool leavesSome =
            first.Left() > 0 || first.Top() > 0 || columns < Width() || rows < Height();
        const int uncovered = leavesSome ? UncoveredEntry(frame, palette) : -1;
        raster->SetPixelFormat(TPixelFormat::pf8bit);
        raster->SetPalette(std::move(palette));
        raster->SetSize(Width(), Height());
        if (uncovered >= 0) {
            for (int y = 0; y < raster->Height(); ++y)
                std::fill_n(raster->ScanLine(y), raster->Width(), static_cast<uint8_t>(uncovered));
            raster->SetTransparentIndex(uncovered);
        }
        std::vector<uint8_t> indices(static_cast<size_t>(std::max(columns, 0)));
        for (int y = 0; y < rows && columns > 0; ++y) {
            ReadRowIndices(*frame, y, 0, columns, indices.data());
            WriteRowIndices(*raster, first.Top() + y, first.Left(), columns, indices.data());
        }
    }
    cachedRaster_ = std::move(raster);
    return cachedRaster_.get();
}

void TGIFImage::CopyTo(TBitmap& target) const {
    target.Assign(ImageRaster());
}

} // namespace vantile::GIFImage
