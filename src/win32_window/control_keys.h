#pragma once

#include <windows.h>

namespace zelkora::win32 {

// Whether a key message is meant for a control, so that a run drops it: every key, Alt ones
// too (Alt+Down opens the address list, Alt+Backspace undoes an edit, Alt alone readies the
// menu), but those the system acts on for the window as a whole: Alt+F4 closes it, Alt+Space
// opens its system menu (move, minimise, close), Alt+Tab leaves it.
bool KeyForAControl(UINT message, WPARAM key);

}  // namespace zelkora::win32
