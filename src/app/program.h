#pragma once

#include <vector>

#include "app/application.h"
#include "frontend/program_steps.h"

namespace zelkora {

// The arguments the toolkit is given: the program's name only, so that no option of the
// command line is read (and, on Windows, the choice to keep the manifest's DPI setting).
class TToolkitArguments {
 public:
  explicit TToolkitArguments(char* program_name);
  int& Count() { return count_; }
  char** Values() { return values_.data(); }

 private:
  std::vector<char*> values_;
  int count_ = 0;
};

// Start-up after the application object exists, the event loop, and the end. The result is
// the program's exit code: 0 when the main window was closed, 217 after a start-up failure
// acknowledged with OK.
int RunProgram(TApplication& app, const TProgramSteps& steps);

}  // namespace zelkora
