// Colour lookups: each turns one colour into a palette index and gives back the
// colour of that entry.
#pragma once

#include "platform/Palettes.h"

#include <array>
#include <cstdint>
#include <span>

namespace vantile::GIFImage {

class TColorLookup {
public:
    // Lets the ditherers pick the concrete lookup once per row instead of
    // paying a virtual call per pixel.
    enum class TKind { Fast, Netscape, GrayScale, Monochrome, Other };

    virtual ~TColorLookup() = default;
    virtual uint8_t MapColor(uint8_t red, uint8_t green, uint8_t blue, TRGB& out) = 0;
    // The same call under the name each final lookup gives its inline version.
    uint8_t Map(uint8_t red, uint8_t green, uint8_t blue, TRGB& out) {
        return MapColor(red, green, blue, out);
    }

    int ColorCount() const { return colorCount_; }
    TKind Kind() const { return kind_; }

protected:
    TColorLookup(int colorCount, TKind kind) : colorCount_(colorCount), kind_(kind) {}

private:
    int colorCount_;
    TKind kind_;
};

// Nearest entry by the sum of the component differences, remembered per 5-5-5
// cell: after the first search in a cell, every colour of that cell gets the
// same answer, so results depend on the order of the lookups.
class TFastColorLookup final : public TColorLookup {
public:
    // Reads up to 256 entries; each entry claims its own cell unless an earlier
    // entry already did.
    explicit TFastColorLookup(std::span<const TRGB> palette);

    uint8_t MapColor(uint8_t red, uint8_t green, uint8_t blue, TRGB& out) override {
        return Map(red, green, blue, out);
    }
    uint8_t Map(uint8_t red, uint8_t green, uint8_t blue, TRGB& out) {
        uint32_t cell = cache_[CellKey(red, green, blue)];
        if (cell == empty_)
            cell = Fill(red, green, blue);
        out = TRGB{static_cast<uint8_t>(cell), static_cast<uint8_t>(cell >> 8),
                   static_cast<uint8_t>(cell >> 16)};
        return static_cast<uint8_t>(cell >> 24);
    }

    static size_t CellKey(uint32_t red, uint32_t green, uint32_t blue) {
        return (red >> 3) | ((green & 0xF8u) << 2) | ((blue & 0xF8u) << 7);
    }

private:
    // A cell holds the index in its top byte and that entry's colour below
    // (red in the low byte), so that a mapped pixel costs one table read.
    static uint32_t Cell(size_t index, TRGB c) {
        return static_cast<uint32_t>(index) << 24 | uint32_t{c.b} << 16 | uint32_t{c.g} << 8 | c.r;
    }
    // Searches the nearest entry for a colour of an empty cell and stores it.
    uint32_t Fill(uint8_t red, uint8_t green, uint8_t blue);

    std::array<TRGB, 256> entries_{};
    // The mark of an empty cell: entry 0 with a colour that is not entry 0's,
    // which no filled cell can hold.
    uint32_t empty_;
    std::array<uint32_t, 32768> cache_;
};

// The 6 x 6 x 6 cube: entry 36i + 6j + k is (51i, 51j, 51k).
class TNetscapeColorLookup final : public TColorLookup {
public:
    TNetscapeColorLookup() : TColorLookup(216, TKind::Netscape) {}
    uint8_t MapColor(uint8_t red, uint8_t green, uint8_t blue, TRGB& out) override {
        return Map(red, green, blue, out);
    }
    static uint8_t Map(uint8_t red, uint8_t green, uint8_t blue, TRGB& out) {
        const int r = (red + 3) / 51, g = (green + 3) / 51, b = (blue + 3) / 51;
        out = TRGB{static_cast<uint8_t>(r * 51), static_cast<uint8_t>(g * 51),
                   static_cast<uint8_t>(b * 51)};
        return static_cast<uint8_t>(36 * r + 6 * g + b);
    }
};

// 256 greys: entry i is (i, i, i).
class TGrayScaleLookup final : public TColorLookup {
public:
    TGrayScaleLookup() : TColorLookup(256, TKind::GrayScale) {}
    uint8_t MapColor(uint8_t red, uint8_t green, uint8_t blue, TRGB& out) override {
        return Map(red, green, blue, out);
    }
    static uint8_t Map(uint8_t red, uint8_t green, uint8_t blue, TRGB& out) {
        const auto v = static_cast<uint8_t>((77 * red + 150 * green + 29 * blue) >> 8);
        out = TRGB{v, v, v};
        return v;
    }
};

// Entry 0 black, entry 1 white, split at half the luminance.
class TMonochromeLookup final : public TColorLookup {
public:
    TMonochromeLookup() : TColorLookup(2, TKind::Monochrome) {}
    uint8_t MapColor(uint8_t red, uint8_t green, uint8_t blue, TRGB& out) override {
        return Map(red, green, blue, out);
    }
    static uint8_t Map(uint8_t red, uint8_t green, uint8_t blue, TRGB& out) {
        const bool white = 77 * red + 150 * green + 29 * blue > 32512;
        out = white ? TRGB{255, 255, 255} : TRGB{0, 0, 0};
        return white ? 1 : 0;
    }
};

// Calls action with the lookup as its concrete type, so that a loop over a
// row inlines the lookup instead of calling it through the virtual table.
template <class Action> decltype(auto) WithConcreteLookup(TColorLookup& lookup, Action&& action) {
    switch (lookup.Kind()) {
    case TColorLookup::TKind::Fast:
        return action(static_cast<TFastColorLookup&>(lookup));
    case TColorLookup::TKind::Netscape:
        return action(static_cast<TNetscapeColorLookup&>(lookup));
    case TColorLookup::TKind::GrayScale:
        return action(static_cast<TGrayScaleLookup&>(lookup));
    case TColorLookup::TKind::Monochrome:
        return action(static_cast<TMonochromeLookup&>(lookup));
    case TColorLookup::TKind::Other:
        break;
    }
    return action(lookup);
}

} // namespace vantile::GIFImage
