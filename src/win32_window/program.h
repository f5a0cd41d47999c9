#pragma once

#include <windows.h>

#include "frontend/program_steps.h"

namespace zelkora::win32 {

// Start-up, the guarded message loop and the end. The result is the exit code: 0 when the
// main window was closed, 217 after a start-up failure acknowledged with OK. Abort in the
// error prompt ends the process from inside with 0.
int RunProgram(HINSTANCE instance, int show_command, const TProgramSteps& steps);

}  // namespace zelkora::win32
