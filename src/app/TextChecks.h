// Small text checks shared by the dialogs.
#pragma once

#include <string_view>

namespace vantile {

// False for "" and "-"; otherwise true exactly when every character is a digit
// or a minus sign, wherever the sign stands ("12-3" passes).
bool IsIntegerText(std::string_view text);

} // namespace vantile
