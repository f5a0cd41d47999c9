#pragma once

#include <QString>
#include <exception>
#include <functional>

#include "app/error_prompt.h"

namespace zelkora {

using TShowPrompt = std::function<TPromptAnswer(const QString& caption, const QString& text)>;
// Ends the program with the exit code; the real one does not return.
using TEndProgram = std::function<void(int exit_code)>;

enum class TReportResult {
  Silent,        // the silent abort, or a prompt no longer shown after Abort
  Acknowledged,  // OK (Escape, close box)
  Aborted,       // Abort: the program was ended
  Reentered,     // a failure during a report: the program was ended
};

// What happens to a failure that leaves an event handler (or start-up).
class TErrorReport {
 public:
  TErrorReport(TShowPrompt show_prompt, TEndProgram end_program);

  TReportResult Report(std::exception_ptr failure);

  bool Reporting() const { return reporting_; }
  bool Silenced() const { return silenced_; }

 private:
  TShowPrompt show_prompt_;
  TEndProgram end_program_;
  bool reporting_ = false;
  bool silenced_ = false;
};

// The message of a failure as the prompt shows it (before its full stop).
QString FailureMessage(std::exception_ptr failure);
// True for the silent abort and the classes derived from it.
bool IsSilentAbort(std::exception_ptr failure);

}  // namespace zelkora
