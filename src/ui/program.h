#pragma once

#include <vector>

#include "frontend/board_choice.h"
#include "frontend/program_steps.h"
#include "ui/application.h"

namespace zelkora {

// The arguments the toolkit is given: the program's name only, so that no option of the
// command line is read.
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
// acknowledged with OK. browse fills the address field's list of boards.
int RunProgram(TApplication& app, const TProgramSteps& steps, TBoardBrowse browse = {});

}  // namespace zelkora
