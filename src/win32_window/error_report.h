#pragma once

#include <exception>
#include <string>

#include "frontend/error_report.h"
#include "win32_window/error_prompt.h"

namespace zelkora::win32 {

// The report's hold on this window: the program file's name as caption, and the release of
// the mouse capture.
TReportWindow ReportWindow();

// The prompt behind the report's UTF-8 texts.
TPromptAnswer ShowErrorPromptUtf8(const std::string& caption, const std::string& text);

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
