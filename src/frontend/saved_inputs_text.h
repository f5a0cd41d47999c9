#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "frontend/saved_inputs.h"

namespace zelkora {

// The kept inputs as the settings file holds them: UTF-8 text, a section "[inputs]" and one
// "key=value" line per input; booleans are "true" or "false". A line break inside a value
// would start a new line, so a value is cut at its first one.
std::string SavedInputsText(const TSavedInputs& inputs);

// The inputs the text holds; a key it lacks keeps its value from `defaults`, a key it does
// not know is passed over (a later version's). nullopt for a text that is not such a file at
// all (no section, a line without "=", a boolean that is neither, a NUL byte): nothing of it
// is taken then.
std::optional<TSavedInputs> SavedInputsFromText(std::string_view text,
                                                const TSavedInputs& defaults);

}  // namespace zelkora
