#include "ui/application.h"

#include <cstdio>
#include <cstdlib>

#include "ui/handler_guard.h"

namespace zelkora {

TApplication::TApplication(int& argc, char** argv)
    : QApplication(argc, argv),
      report_(
          ShowErrorPromptUtf8, [this](int exit_code) { EndNow(exit_code); }, ReportWindow()) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  bool result = false;
  std::exception_ptr thrown;
  {
    THandlerGuard::TDispatch dispatch;
    try {
      result = QApplication::notify(receiver, event);
    } catch (...) {
      // Thrown by code that no handler guard wraps; it got here all the same.
      thrown = std::current_exception();
    }
  }
  std::exception_ptr failure = THandlerGuard::TakeParked();
  if (!failure) failure = thrown;
  if (failure) report_.Report(failure);
  return result;
}

void TApplication::EndNow(int exit_code) {
  if (auto release = std::exchange(release_at_end_, nullptr)) release();
  std::fflush(nullptr);
  // The stacks of the handler and of the prompt are abandoned, not unwound.
  std::_Exit(exit_code);
}

}  // namespace zelkora
