#pragma once

#include <QApplication>
#include <functional>

#include "ui/error_report.h"

namespace zelkora {

// The application object. Its dispatch is guarded: a failure that leaves an event handler
// goes to the error report, and the event loop goes on.
class TApplication : public QApplication {
 public:
  TApplication(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;

  TErrorReport& ErrorReport() { return report_; }

  // What ending the program releases (the main window, the socket layer), also when it ends
  // at once from inside a handler.
  void SetReleaseAtEnd(std::function<void()> release) { release_at_end_ = std::move(release); }

  // Ends the program at once: releases what is registered and exits without returning to the
  // handler that is running.
  [[noreturn]] void EndNow(int exit_code);

 private:
  TErrorReport report_;
  std::function<void()> release_at_end_;
};

}  // namespace zelkora
