#pragma once

#include <windows.h>

#include <functional>

namespace zelkora::win32 {

inline constexpr int kStartupFailureExitCode = 217;

// The socket layer's start and end; tests replace them.
struct TProgramSteps {
  std::function<void()> socket_layer_startup;
  std::function<void()> socket_layer_cleanup;
  static TProgramSteps Real();
};

// Start-up, the guarded message loop and the end. The result is the exit code: 0 when the
// main window was closed, 217 after a start-up failure acknowledged with OK. Abort in the
// error prompt ends the process from inside with 0.
int RunProgram(HINSTANCE instance, int show_command, const TProgramSteps& steps);

}  // namespace zelkora::win32
