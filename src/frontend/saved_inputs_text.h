#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "frontend/saved_inputs.h"

namespace zelkora {

// A larger settings file is not the window's: it is not read, and gives the defaults.
inline constexpr std::size_t kLargestSavedInputsText = 1024 * 1024;

// The kept inputs as the settings file holds them: UTF-8 text, a section "[inputs]" and one
// "key=value" line per input; booleans are "true" or "false". A line break inside a value
// would start a new line, so a value is cut at its first one.
std::string SavedInputsText(const TSavedInputs& inputs);

// The inputs the text holds, the one rule of both windows. A key it lacks keeps its value from
// `defaults`; a line that cannot be read (no "=", a NUL byte, bytes that are not UTF-8, a
// boolean that is neither) is skipped and the others are kept; keys it does not know (a later
// version's) and lines outside the section are passed over. A text larger than
// kLargestSavedInputsText gives the defaults.
TSavedInputs SavedInputsFromText(std::string_view text, const TSavedInputs& defaults);

}  // namespace zelkora
