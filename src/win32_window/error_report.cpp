#include "win32_window/error_report.h"

#include <windows.h>

#include <utility>

#include "flash/exceptions.h"
#include "win32_window/text_convert.h"

namespace zelkora::win32 {

std::wstring FailureMessage(std::exception_ptr failure) {
  try {
    std::rethrow_exception(std::move(failure));
  } catch (const std::exception& e) {
    return Wide(e.what());
  } catch (...) {
    return L"Unknown exception";
  }
}

bool IsSilentAbort(std::exception_ptr failure) {
  try {
    std::rethrow_exception(std::move(failure));
  } catch (const EAbort&) {
    return true;
  } catch (...) {
    return false;
  }
}

TErrorReport::TErrorReport(TShowPrompt show_prompt, TEndProgram end_program)
    : show_prompt_(std::move(show_prompt)), end_program_(std::move(end_program)) {}

TReportResult TErrorReport::Report(std::exception_ptr failure) {
  if (reporting_) {
    // A failure while an earlier one is on screen: nothing sensible can be asked any more.
    end_program_(0);
    return TReportResult::Reentered;
  }
  reporting_ = true;
  struct ClearFlag {
    bool& flag;
    ~ClearFlag() { flag = false; }
  } clear_flag{reporting_};

  ::ReleaseCapture();
  if (IsSilentAbort(failure) || silenced_) return TReportResult::Silent;

  if (show_prompt_(ApplicationTitle(), ErrorPromptText(FailureMessage(failure))) ==
      TPromptAnswer::Ok) {
    return TReportResult::Acknowledged;
  }
  silenced_ = true;
  end_program_(0);
  return TReportResult::Aborted;
}

void THandlerFailures::Park(std::exception_ptr failure) {
  if (report_ != nullptr && report_->Reporting()) {
    report_->Report(std::move(failure));
    return;
  }
  // Two failures in one dispatch: the first is the one reported.
  if (!parked_) parked_ = std::move(failure);
}

std::exception_ptr THandlerFailures::Take() {
  return std::exchange(parked_, nullptr);
}

}  // namespace zelkora::win32
