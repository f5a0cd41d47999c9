#include "win32_window/error_report.h"

#include <windows.h>

#include <utility>

#include "net/utf16_win32.h"

namespace zelkora::win32 {

TReportWindow ReportWindow() {
  return {[] { return Utf8(ApplicationTitle()); }, [] { ::ReleaseCapture(); }};
}

TPromptAnswer ShowErrorPromptUtf8(const std::string& caption, const std::string& text) {
  return ShowErrorPrompt(Utf16(caption), Utf16(text));
}

void THandlerFailures::Park(std::exception_ptr failure) {
  // While a report is showing, the failure goes to it at once and is not parked.
  if (report_ != nullptr && report_->Reporting()) {
    report_->Report(std::move(failure));
    return;
  }
  // Two failures in one dispatch: the first is the one reported.
  if (!parked_) parked_ = std::move(failure);
}

std::exception_ptr THandlerFailures::Take() {
  // Taking empties the slot, so a failure is handed out once.
  return std::exchange(parked_, nullptr);
}

}  // namespace zelkora::win32
