/*
 * Tells the dialogs whether a text field holds digits and minus signs only, without parsing it.
 */
#include "app/TextChecks.h"

#include <algorithm>

namespace vantile {

bool IsIntegerText(std::string_view text) {
    if (text.empty() || text == "-")
        return false;
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || c == '-'; });
}

} // namespace vantile
