#pragma once

#include <string>

#include "frontend/saved_inputs.h"

namespace zelkora::win32 {

// The kept inputs in %APPDATA%\Zelkora\zelkora-flash.ini, APPDATA read from the environment.
// Loading reads by the rule both windows share (SavedInputsFromText) and gives the defaults
// for a file that is missing, cannot be read or is larger than 1 MiB; nothing is ever
// reported. Storing writes a temporary file beside it and moves it over the old one, so the
// file is whole or not written at all.
TSavedInputs LoadInputs(const TSavedInputs& defaults);
bool StoreInputs(const TSavedInputs& inputs);
// The file's name, or empty when APPDATA is not set.
std::wstring InputsFileName();

}  // namespace zelkora::win32
