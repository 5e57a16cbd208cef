#include "formats/gif/ColorStep.h"

#include "formats/gif/GIFGraphic.h"
#include "formats/gif/reduce/BuildIndexedImage.h"
#include "formats/gif/reduce/ReductionSettings.h"
#include "image/Bitmap.h"
#include "image/Picture.h"
#include "image/PixelRows.h"

#include <algorithm>
#include <limits>
#include <span>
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
// pixels move to the other one (a pinned entry is the one kept).
int FreeEntry(TBitmap& image, std::span<const int> pinned) {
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
            const bool pinnedI = std::ranges::find(pinned, static_cast<int>(i)) != pinned.end();
            const bool pinnedJ = std::ranges::find(pinned, static_cast<int>(j)) != pinned.end();
            if (pinnedI && pinnedJ)
                continue;
            if (const int d = dr * dr + dg * dg + db * db; d < best) {
                best = d;
                keep = pinnedJ ? j : i;
                drop = pinnedJ ? i : j;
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

// The colours kept exact through the reduction of an image with opacity:
// white, and the background its partly transparent pixels fade into, which
// the palette's merging of near colours would otherwise shift.
class TPinnedColours {
public:
    // Marks the visible pixels of the composited image that show a pinned colour.
    TPinnedColours(const TBitmap& composited, const std::vector<bool>& transparent, TRGB background)
        : colours_{TRGB{255, 255, 255}, background} {
        const int w = composited.Width();
        std::vector<uint8_t> bgr(static_cast<size_t>(w) * 3);
        for (int y = 0; y < composited.Height(); ++y) {
            ReadRowBGR(composited, y, 0, w, bgr.data());
            for (int x = 0; x < w; ++x) {
                const size_t at = static_cast<size_t>(y) * w + x;
                if (!transparent.empty() && transparent[at])
                    continue;
                const TRGB c{bgr[3 * x + 2], bgr[3 * x + 1], bgr[3 * x]};
                for (uint8_t k = 0; k < 2; ++k)
                    if (c == colours_[k]) {
                        if (marks_.empty())
                            marks_.resize(static_cast<size_t>(w) * composited.Height());
                        marks_[at] = static_cast<uint8_t>(k + 1);
                        break;
                    }
            }
        }
    }

    // Gives each pinned colour some pixel shows the palette entry nearest to
    // it, made exactly that colour, and those pixels that entry; returns the
    // entries.
    std::vector<int> Apply(TBitmap& reduced) const {
        if (marks_.empty())
            return {};
        std::vector<TRGB> palette = reduced.Palette();
        int entries[2] = {-1, -1};
        for (uint8_t k = 0; k < 2; ++k) {
            if (std::ranges::find(marks_, k + 1) == marks_.end())
                continue;
            int best = std::numeric_limits<int>::max();
            for (int i = 0; i < static_cast<int>(palette.size()); ++i) {
                const TRGB& p = palette[static_cast<size_t>(i)];
                const int dr = p.r - colours_[k].r, dg = p.g - colours_[k].g,
                          db = p.b - colours_[k].b;
                if (const int d = dr * dr + dg * dg + db * db; d < best && i != entries[0]) {
                    best = d;
                    entries[k] = i;
                }
            }
            if (entries[k] >= 0)
                palette[static_cast<size_t>(entries[k])] = colours_[k];
        }
        reduced.SetPalette(std::move(palette));
        const int w = reduced.Width();
        for (int y = 0; y < reduced.Height(); ++y) {
            uint8_t* row = reduced.ScanLine(y);
            for (int x = 0; x < w; ++x)
                if (const uint8_t mark = marks_[static_cast<size_t>(y) * w + x];
                    mark != 0 && entries[mark - 1] >= 0)
                    row[x] = static_cast<uint8_t>(entries[mark - 1]);
        }
        return {entries[0], entries[1]};
    }

private:
    TRGB colours_[2];
    std::vector<uint8_t> marks_; // per pixel: 0, or 1 + the pinned colour it shows
};

} // namespace

void ReduceTo256Colors(TPicture& working, TRGB background) {
    TBitmap& source = working.Bitmap();
    if (!source.HasAlpha()) {
        ReduceOpaque(working);
        return;
    }
    // Partly transparent pixels take their colour over the background; the
    // fully transparent ones share one palette entry marked transparent.
    const std::vector<bool> transparent = TransparentPixels(source);
    source.CompositeOver(background);
    const TPinnedColours pinned(source, transparent, background);
    ReduceOpaque(working);
    auto image = std::make_unique<TBitmap>(AsEightBits(working.Bitmap()));
    const std::vector<int> pinnedEntries = pinned.Apply(*image);
    if (transparent.empty()) {
        working.SetGraphic(std::move(image));
        return;
    }
    const int entry = FreeEntry(*image, pinnedEntries);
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
