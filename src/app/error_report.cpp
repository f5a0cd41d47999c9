/*
 * Turns a failure that escaped an event handler into a prompt and a result. Report first drops
 * silent aborts, then shows the message, and ends the program on Abort. Two flags outlive its
 * steps: one marks a report in progress, the other stays set after Abort.
 */
#include "app/error_report.h"

#include <QWidget>
#include <utility>

#include "flash/exceptions.h"

namespace zelkora {

QString FailureMessage(std::exception_ptr failure) {
  // Rethrowing is how the stored exception's type is found; the pointer must not be null.
  try {
    std::rethrow_exception(std::move(failure));
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("Unknown exception");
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
  // Resets the flag on every way out, also when the prompt throws; left set, the next failure
  // would count as reentrant.
  struct ClearFlag {
    bool& flag;
    ~ClearFlag() { flag = false; }
  } clear_flag{reporting_};

  if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
  if (IsSilentAbort(failure) || silenced_) return TReportResult::Silent;

  const QString text = ErrorPromptText(FailureMessage(failure));
  if (show_prompt_(ApplicationTitle(), text) == TPromptAnswer::Ok) {
    return TReportResult::Acknowledged;
  }
  // Set before the program is ended, so that if the call returns, later failures stay silent.
  silenced_ = true;
  end_program_(0);
  return TReportResult::Aborted;
}

}  // namespace zelkora
