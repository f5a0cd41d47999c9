#pragma once

#include <memory>

#include "net/cancel_token.h"

namespace zelkora::cli {

// While it lives, Ctrl-C and SIGTERM (on Windows: Ctrl-C, Ctrl-Break and the console's close)
// cancel the runs through the token, reason "interrupted", instead of ending the program.
class InterruptCancels {
 public:
  explicit InterruptCancels(TCancelToken& token);
  ~InterruptCancels();
  InterruptCancels(const InterruptCancels&) = delete;
  InterruptCancels& operator=(const InterruptCancels&) = delete;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zelkora::cli
