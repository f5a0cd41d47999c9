#pragma once

#include "frontend/program_steps.h"

namespace zelkora {

// While the application object is being made, a toolkit that cannot start (no windowing
// system to connect to) would abort the process. Within this guard such a failure ends the
// program as a start-up failure instead: its message as one line on standard error (there is
// no window to show a prompt in) and exit code 217.
class TToolkitStartGuard {
 public:
  explicit TToolkitStartGuard(const char* program_path);
  ~TToolkitStartGuard();
  TToolkitStartGuard(const TToolkitStartGuard&) = delete;
  TToolkitStartGuard& operator=(const TToolkitStartGuard&) = delete;
};

}  // namespace zelkora
