#include "formats/gif/ColorStep.h"

#include "formats/gif/GIFGraphic.h"
#include "formats/gif/reduce/BuildIndexedImage.h"
#include "formats/gif/reduce/ReductionSettings.h"
#include "image/Bitmap.h"
#include "image/Picture.h"
#include "image/PixelRows.h"

#include <limits>
#include <vector>

namespace vantile {

void SetGifReductionSettings() {
    GIFImage::ReductionMethodSetting = GIFImage::ReductionMethod::ReduceOctree;
    GIFImage::DitherKindSetting = GIFImage::DitherKind::DitherBurkes;
    GIFImage::PaletteBitsSetting = 8;
}

namespace {

void ReduceOpaque(TPicture& working) {
    SetGifReductionSettings();
    TBitmap& source = working.Bitmap();
    // An image with a palette already has at most 256 colours: a GIF frame
    // would give it back as it is.
    if (!source.Empty() && IsIndexed(source.PixelFormat()))
        return;
    if (!source.Empty()) {
        // The working picture is ours to change: it is reduced where it is,
        // without the copies a GIF frame would make of it on the way.
        working.SetGraphic(std::make_unique<TBitmap>(GIFImage::BuildIndexedImage(
            source, GIFImage::ReductionMethodSetting.load(), GIFImage::DitherKindSetting.load(),
            GIFImage::PaletteBitsSetting.load())));
        return;
    }
    GIFImage::TGIFImage gif;
    gif.CopyFrom(working.Graphic());
    auto reduced = std::make_unique<TBitmap>();
    gif.CopyTo(*reduced);
    working.SetGraphic(std::move(reduced));
}

// Which pixels are fully transparent, row by row from the top; empty when none is.
std::vector<bool> TransparentPixels(const TBitmap& image) {
    const int w = image.Width();
    std::vector<bool> mask;
    for (int y = 0; y < image.Height(); ++y) {
        const uint8_t* row = image.ScanLine(y);
        for (int x = 0; x < w; ++x)
            if (row[4 * static_cast<size_t>(x) + 3] == 0) {
                if (mask.empty())
                    mask.resize(static_cast<size_t>(w) * image.Height());
                mask[static_cast<size_t>(y) * w + x] = true;
            }
    }
    return mask;
}

// The reduced image as one byte a pixel, its palette kept.
TBitmap AsEightBits(const TBitmap& reduced) {
    if (reduced.PixelFormat() == TPixelFormat::pf8bit)
        return reduced;
    TBitmap wide;
    wide.SetPixelFormat(TPixelFormat::pf8bit);
    wide.SetSize(reduced.Width(), reduced.Height());
    wide.SetPalette(reduced.Palette());
    std::vector<uint8_t> indices(static_cast<size_t>(reduced.Width()));
    for (int y = 0; y < reduced.Height(); ++y) {
        ReadRowIndices(reduced, y, 0, reduced.Width(), indices.data());
        WriteRowIndices(wide, y, 0, reduced.Width(), indices.data());
    }
    return wide;
}

// A palette entry free for the transparent pixels: a new one while the
// palette is not full, otherwise the closer of the two nearest colours, whose
// pixels move to the other one.
int FreeEntry(TBitmap& image) {
    std::vector<TRGB> palette = image.Palette();
    if (palette.size() < 256) {
        palette.push_back(TRGB{255, 255, 255});
        image.SetPalette(std::move(palette));
        return static_cast<int>(image.Palette().size()) - 1;
    }
    size_t keep = 0, drop = 1;
    int best = std::numeric_limits<int>::max();
    for (size_t i = 0; i < palette.size(); ++i)
        for (size_t j = i + 1; j < palette.size(); ++j) {
            const int dr = palette[i].r - palette[j].r, dg = palette[i].g - palette[j].g,
                      db = palette[i].b - palette[j].b;
            if (const int d = dr * dr + dg * dg + db * db; d < best) {
                best = d;
                keep = i;
                drop = j;
            }
        }
    for (int y = 0; y < image.Height(); ++y) {
        uint8_t* row = image.ScanLine(y);
        for (int x = 0; x < image.Width(); ++x)
            if (row[x] == drop)
                row[x] = static_cast<uint8_t>(keep);
    }
    palette[drop] = TRGB{255, 255, 255};
    image.SetPalette(std::move(palette));
    return static_cast<int>(drop);
}

} // namespace

void ReduceTo256Colors(TPicture& working) {
    TBitmap& source = working.Bitmap();
    if (!source.HasAlpha()) {
        ReduceOpaque(working);
        return;
    }
    // Partly transparent pixels take their colour over white; the fully
    // transparent ones share one palette entry marked transparent.
    const std::vector<bool> transparent = TransparentPixels(source);
    source.CompositeOverWhite();
    ReduceOpaque(working);
    if (transparent.empty())
        return;
    auto image = std::make_unique<TBitmap>(AsEightBits(working.Bitmap()));
    const int entry = FreeEntry(*image);
    const int w = image->Width();
    for (int y = 0; y < image->Height(); ++y) {
        uint8_t* row = image->ScanLine(y);
        for (int x = 0; x < w; ++x)
            if (transparent[static_cast<size_t>(y) * w + x])
                row[x] = static_cast<uint8_t>(entry);
    }
    image->SetTransparentIndex(entry);
    working.SetGraphic(std::move(image));
}

} // namespace vantile
