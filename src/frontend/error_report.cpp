/*
 * Decides what becomes of an exception that escaped. Report guards against re-entry, frees the
 * mouse, filters out silent cases and then asks the user; an Abort answer ends the program.
 */
#include "frontend/error_report.h"

#include <utility>

#include "flash/exceptions.h"

namespace zelkora {

std::string FailureMessage(std::exception_ptr failure) {
  try {
    std::rethrow_exception(std::move(failure));
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown exception";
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

TErrorReport::TErrorReport(TShowPrompt show_prompt, TEndProgram end_program, TReportWindow window)
    : show_prompt_(std::move(show_prompt)),
      end_program_(std::move(end_program)),
      window_(std::move(window)) {}

TReportResult TErrorReport::Report(std::exception_ptr failure) {
  if (reporting_) {
    // A failure while an earlier one is on screen: nothing sensible can be asked any more.
    end_program_(0);
    return TReportResult::Reentered;
  }
  reporting_ = true;
  // Clears the flag on every way out, a throwing prompt included. The re-entered call returns
  // before this point, so it leaves the outer report's flag set.
  struct ClearFlag {
    bool& flag;
    ~ClearFlag() { flag = false; }
  } clear_flag{reporting_};

  if (window_.release_mouse) window_.release_mouse();
  if (IsSilentAbort(failure) || silenced_) return TReportResult::Silent;

  const std::string caption = window_.title ? window_.title() : std::string();
  if (show_prompt_(caption, ErrorPromptText(FailureMessage(failure))) == TPromptAnswer::Ok) {
    return TReportResult::Acknowledged;
  }
  // Set before the program is ended: should end_program_ return, later failures are silent instead
  // of prompting again.
  silenced_ = true;
  end_program_(0);
  return TReportResult::Aborted;
}

}  // namespace zelkora
