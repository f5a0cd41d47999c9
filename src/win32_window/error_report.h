#pragma once

#include <exception>
#include <functional>
#include <string>

#include "win32_window/error_prompt.h"

namespace zelkora::win32 {

using TShowPrompt =
    std::function<TPromptAnswer(const std::wstring& caption, const std::wstring& text)>;
// Ends the program with the exit code; the real one does not return.
using TEndProgram = std::function<void(int exit_code)>;

enum class TReportResult {
  Silent,        // the silent abort, or no prompt any more after Abort
  Acknowledged,  // OK (also Escape and the close box)
  Aborted,       // Abort: the program was ended
  Reentered,     // a failure during a report: the program was ended
};

// What happens to a failure that leaves an event handler or start-up.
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

// The failure's message (UTF-8 from the engine) as the prompt shows it, before its full stop.
std::wstring FailureMessage(std::exception_ptr failure);
bool IsSilentAbort(std::exception_ptr failure);

// Failures must not unwind through the system's frames that call a window procedure. So a
// handler runs under Guarded: what leaves it is parked, and the message loop reports it as
// soon as the dispatch has returned. A failure while a report is on screen goes straight to
// the report, which ends the program.
class THandlerFailures {
 public:
  static void Attach(TErrorReport* report) { report_ = report; }
  static void Park(std::exception_ptr failure);
  static std::exception_ptr Take();

 private:
  static inline TErrorReport* report_ = nullptr;
  static inline std::exception_ptr parked_;
};

template <class Handler>
void Guarded(Handler&& handler) {
  try {
    handler();
  } catch (...) {
    THandlerFailures::Park(std::current_exception());
  }
}

}  // namespace zelkora::win32
