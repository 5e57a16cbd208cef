// Colours as the options write them: #rrggbb, #rgb, one of the sixteen basic
// names (black, silver, gray, white, maroon, red, purple, fuchsia, green,
// lime, olive, yellow, navy, blue, teal, aqua) or "transparent", in any case.
#pragma once

#include "platform/Palettes.h"

#include <optional>
#include <string>
#include <string_view>

namespace vantile {

struct TColourChoice {
    TRGB rgb{255, 255, 255};
    // "transparent": no colour at all (rgb is then meaningless).
    bool transparent = false;
    friend bool operator==(const TColourChoice&, const TColourChoice&) = default;
};

// The colour the text names, or nothing for a text that names none.
std::optional<TColourChoice> ParseColour(std::string_view text);

// The colour as an option is written: its basic name when it has one, else
// "#rrggbb" in lower case. ParseColour reads it back to the same colour.
std::string ColourText(const TRGB& colour);

} // namespace vantile
