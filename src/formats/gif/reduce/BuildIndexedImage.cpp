/*
 * Turns a bitmap into an 8-bit indexed one by choosing a palette for the reduction method and
 * mapping each row through a ditherer. ChoosePalette pairs the palette with a lookup that finds
 * indices in it, the ditherer works with that lookup, and MapRows drives it from a 24-bit reader
 * to the writer. ReduceNone skips all this and gives a 24-bit copy, while a request that cannot be
 * mapped gives a default-constructed bitmap.
 */
#include "formats/gif/reduce/BuildIndexedImage.h"

#include "formats/gif/reduce/ColorLookup.h"
#include "formats/gif/reduce/DIB.h"
#include "formats/gif/reduce/Ditherers.h"
#include "formats/gif/reduce/Octree.h"
#include "platform/CheckedMath.h"
#include "platform/Palettes.h"

#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

namespace vantile::GIFImage {

namespace {

std::vector<TRGB> GreyPalette(std::initializer_list<uint8_t> levels) {
    std::vector<TRGB> palette;
    for (uint8_t v : levels)
        palette.push_back(TRGB{v, v, v});
    return palette;
}

// The range is checked before the shift, which is undefined for a negative count. 0 bits give 1
// colour and 8 bits give 256.
int OctreeColors(int paletteBits) {
    // Both the colour table and the palette hold 256 entries at most.
    if (paletteBits < 0 || paletteBits > 8)
        ThrowRangeError();
    return 1 << paletteBits;
}

struct TPaletteChoice {
    std::vector<TRGB> palette;
    std::unique_ptr<TColorLookup> lookup;
};

// The lookup is built without seeing the palette, so the palette passed in must list its colours
// in the order of the indices that Lookup returns.
template <class Lookup> TPaletteChoice Fixed(std::vector<TRGB> palette) {
    TPaletteChoice choice{std::move(palette), nullptr};
    choice.lookup = std::make_unique<Lookup>();
    return choice;
}

TPaletteChoice Matched(std::vector<TRGB> palette) {
    TPaletteChoice choice{std::move(palette), nullptr};
    // Built from choice.palette because the parameter has been moved from by now.
    choice.lookup = std::make_unique<TFastColorLookup>(choice.palette);
    return choice;
}

TPaletteChoice ChoosePalette(ReductionMethod method, TDIBReader& rows, int paletteBits,
                             std::span<const TRGB> givenPalette) {
    const auto copy = [](auto colors) { return std::vector<TRGB>(colors.begin(), colors.end()); };
    switch (method) {
    case ReductionMethod::ReduceSystem20:
        return Matched(copy(SystemPalette20()));
    case ReductionMethod::ReduceHalftone:
        return Matched(copy(HalftonePalette256()));
    case ReductionMethod::ReduceGray4:
        return Matched(GreyPalette({0, 128, 192, 255}));
    case ReductionMethod::ReduceMonochrome:
        return Fixed<TMonochromeLookup>(GreyPalette({0, 255}));
    case ReductionMethod::ReduceGray256:
        return Fixed<TGrayScaleLookup>(GrayRamp(256));
    case ReductionMethod::ReduceNetscape216:
        return Fixed<TNetscapeColorLookup>(ColorCube216());
    case ReductionMethod::ReduceOctree:
        // The one method that uses paletteBits, so a value out of range raises an error here and
        // is ignored elsewhere; the next case always asks for 256 colours.
        return Matched(MakeOctreePalette(rows, OctreeColors(paletteBits), 8, false));
    case ReductionMethod::ReduceOctreeSystem:
        return Matched(MakeOctreePaletteFromImage(rows.Bitmap(), 256, 8, true));
    case ReductionMethod::ReduceGivenPalette:
        return Matched(copy(givenPalette));
    case ReductionMethod::ReduceNone:
        break;
    }
    return {};
}

// Rows must go in order, with StartNextRow after each, because one ditherer serves the whole
// image.
void MapRows(TDIBReader& source, TDIBWriter& output, TDitherEngine& ditherer, int height) {
    for (int y = 0; y < height; ++y) {
        ditherer.DitherRow(source.RowPointer(y), output.RowPointer(y));
        ditherer.StartNextRow();
    }
}

} // namespace

TBitmap BuildIndexedImage(TBitmap& source, ReductionMethod method, DitherKind kind, int paletteBits,
                          std::span<const TRGB> givenPalette) {
    TBitmap result;
    if (method == ReductionMethod::ReduceNone) {
        result = source;
        result.SetPixelFormat(TPixelFormat::pf24bit);
        return result;
    }
    TDIBReader rows(source, TPixelFormat::pf24bit);
    // Must come before the palette choice: a method without a case there yields a null lookup,
    // which is dereferenced below.
    if (static_cast<uint8_t>(method) > static_cast<uint8_t>(ReductionMethod::ReduceGivenPalette))
        return result;
    const TPaletteChoice choice = ChoosePalette(method, rows, paletteBits, givenPalette);
    if (choice.lookup->ColorCount() == 0)
        return result;
    const int width = source.Width(), height = source.Height();
    // The ditherer is given the lookup that choice owns, so choice is declared first and is
    // destroyed after it.
    const std::unique_ptr<TDitherEngine> ditherer = MakeDitherer(kind, width, *choice.lookup);
    if (!ditherer)
        return result;
    {
        // The inner block ends the writer's life before result is returned.
        TDIBWriter output(result, choice.palette, height, width, TPixelFormat::pf8bit);
        MapRows(rows, output, *ditherer, height);
    }
    return result;
}

} // namespace vantile::GIFImage
