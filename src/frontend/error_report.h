#pragma once

#include <exception>
#include <functional>
#include <string>

#include "frontend/error_prompt_text.h"

namespace zelkora {

using TShowPrompt =
    std::function<TPromptAnswer(const std::string& caption, const std::string& text)>;
// Ends the program with the exit code; the real one does not return.
using TEndProgram = std::function<void(int exit_code)>;

// What the report needs of the window it serves; either part may be left empty.
struct TReportWindow {
  std::function<std::string()> title;  // the prompt's caption
  // A mouse grab left in place would keep the prompt from the mouse.
  std::function<void()> release_mouse;
};

enum class TReportResult {
  Silent,        // the silent abort, or a prompt no longer shown after Abort
  Acknowledged,  // OK (also Escape and the close box)
  Aborted,       // Abort: the program was ended
  Reentered,     // a failure during a report: the program was ended
};

// What happens to a failure that leaves an event handler or start-up.
class TErrorReport {
 public:
  TErrorReport(TShowPrompt show_prompt, TEndProgram end_program, TReportWindow window = {});

  TReportResult Report(std::exception_ptr failure);

  bool Reporting() const { return reporting_; }
  bool Silenced() const { return silenced_; }

 private:
  TShowPrompt show_prompt_;
  TEndProgram end_program_;
  TReportWindow window_;
  bool reporting_ = false;
  bool silenced_ = false;
};

// The message of a failure (UTF-8 from the engine) as the prompt shows it, before its full
// stop.
std::string FailureMessage(std::exception_ptr failure);
// True for the silent abort and the classes derived from it.
bool IsSilentAbort(std::exception_ptr failure);

}  // namespace zelkora
