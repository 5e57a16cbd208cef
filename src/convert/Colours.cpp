/*
 * Turns the colour text of an option into RGB values and back, with one table of names serving
 * both directions. ParseColour tries "transparent", then the names, then the hexadecimal forms,
 * and gives nothing when none fits. ColourText looks for a name first and falls back to six
 * hexadecimal digits.
 */
#include "convert/Colours.h"

#include <array>
#include <cstdio>
#include <utility>

namespace vantile {

namespace {

// No two names share a value, so the order of the table never changes what ColourText finds.
constexpr std::array<std::pair<std::string_view, TRGB>, 16> kNames = {{
    {"black", {0, 0, 0}},
    {"silver", {192, 192, 192}},
    {"gray", {128, 128, 128}},
    {"white", {255, 255, 255}},
    {"maroon", {128, 0, 0}},
    {"red", {255, 0, 0}},
    {"purple", {128, 0, 128}},
    {"fuchsia", {255, 0, 255}},
    {"green", {0, 128, 0}},
    {"lime", {0, 255, 0}},
    {"olive", {128, 128, 0}},
    {"yellow", {255, 255, 0}},
    {"navy", {0, 0, 128}},
    {"blue", {0, 0, 255}},
    {"teal", {0, 128, 128}},
    {"aqua", {0, 255, 255}},
}};

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

int HexDigit(char c) {
    c = Lower(c);
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

} // namespace

std::optional<TColourChoice> ParseColour(std::string_view text) {
    if (SameIgnoringCase(text, "transparent"))
        return TColourChoice{.transparent = true};
    for (const auto& [name, rgb] : kNames)
        if (SameIgnoringCase(text, name))
            return TColourChoice{.rgb = rgb};
    // Checking the length first keeps text[0] and the digit indexes below inside the text; an
    // empty text stops here.
    if (text.size() != 4 && text.size() != 7)
        return std::nullopt;
    if (text[0] != '#')
        return std::nullopt;
    // #rgb doubles each digit: #f80 is #ff8800.
    const size_t digits = text.size() == 4 ? 1 : 2;
    uint8_t channels[3];
    for (size_t c = 0; c < 3; ++c) {
        int value = 0;
        for (size_t d = 0; d < digits; ++d) {
            const int digit = HexDigit(text[1 + c * digits + d]);
            if (digit < 0)
                return std::nullopt;
            value = value * 16 + digit;
        }
        // Times 17 writes a single digit twice: 8 gives 136, which is 88 in hexadecimal, and f
        // gives 255, which is ff.
        channels[c] = static_cast<uint8_t>(digits == 1 ? value * 17 : value);
    }
    return TColourChoice{.rgb = {channels[0], channels[1], channels[2]}};
}

std::string ColourText(const TRGB& colour) {
    for (const auto& [name, rgb] : kNames)
        if (rgb == colour)
            return std::string(name);
    // Seven characters for "#rrggbb" and one for the closing zero.
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", colour.r, colour.g, colour.b);
    return text;
}

} // namespace vantile
