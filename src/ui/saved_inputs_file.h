#pragma once

#include <QString>

#include "frontend/saved_inputs.h"

namespace zelkora {

// Where the window keeps its inputs: zelkora/zelkora-flash.conf in $XDG_CONFIG_HOME, or in
// ~/.config when that is unset or not an absolute path.
QString SavedInputsPath();

// The inputs the file holds, read by the rule both windows share (SavedInputsFromText); the
// defaults for a file that is missing, cannot be opened or is larger than 1 MiB, and for each
// value it lacks or whose line cannot be read.
TSavedInputs LoadSavedInputs(const QString& path);

// Writes the inputs whole or not at all; false when the file could not be written.
bool SaveInputs(const QString& path, const TSavedInputs& inputs);

}  // namespace zelkora
