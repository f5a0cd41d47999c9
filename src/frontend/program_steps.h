#pragma once

#include <functional>

#include "frontend/error_report.h"

namespace zelkora {

// Exit code of a program that failed during its start-up.
inline constexpr int kStartupFailureExitCode = 217;

// The socket layer's start and end; tests replace them.
struct TProgramSteps {
  std::function<void()> socket_layer_startup;
  std::function<void()> socket_layer_cleanup;
  static TProgramSteps Real();
};

// The socket layer as start-up holds it: ended once, on whichever way out comes first, and
// only if it was started.
class TSocketLayerHold {
 public:
  explicit TSocketLayerHold(const TProgramSteps& steps) : steps_(steps) {}
  TSocketLayerHold(const TSocketLayerHold&) = delete;
  TSocketLayerHold& operator=(const TSocketLayerHold&) = delete;

  void Start() {
    steps_.socket_layer_startup();
    started_ = true;
  }
  void End() {
    if (!started_) return;
    started_ = false;
    steps_.socket_layer_cleanup();
  }

 private:
  const TProgramSteps& steps_;
  bool started_ = false;
};

// The exit code after a start-up failure went to the report (Abort ends with 0).
inline int StartupFailureExitCode(TReportResult result) {
  return result == TReportResult::Aborted ? 0 : kStartupFailureExitCode;
}

}  // namespace zelkora
