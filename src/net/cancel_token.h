#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "net/socket_handle.h"

namespace zelkora {

// Ends a flash run, or a browse for boards, from another thread (the window's close box, a
// signal on the command line). The run looks at it in every wait and ends with one log line,
// "Update cancelled: " and the reason.
class TCancelToken {
 public:
  TCancelToken() = default;
  TCancelToken(const TCancelToken&) = delete;
  TCancelToken& operator=(const TCancelToken&) = delete;
  ~TCancelToken();

  // Safe from any thread; the first reason given is kept.
  void Cancel(const std::string& reason);
  // The reason CancelFromSignal gives; set before a handler that calls it can run.
  void SetSignalReason(const std::string& reason) { signal_reason_ = reason; }
  // Cancel for a POSIX signal handler: takes no lock and allocates nothing.
  void CancelFromSignal();

  bool Cancelled() const { return state_.load() >= kCancelled; }
  std::string Reason() const;

  // A handle that becomes readable once the token is cancelled, for the socket layer's waits;
  // made at the first call (after the socket library has started). kInvalidSocket when the
  // system gives none: waits then end at their own time and the run stops after them.
  TSocketHandle WakeHandle() const;

 private:
  enum State : int { kLive, kClaimed, kCancelled, kCancelledBySignal };
  void Wake() const;

  std::atomic<int> state_{kLive};
  mutable std::mutex mutex_;  // the reason and the making of the wake handle
  std::string reason_;
  std::string signal_reason_ = "interrupted";
  mutable bool wake_made_ = false;
  mutable std::atomic<TSocketHandle> wake_wait_{kInvalidSocket};
  mutable std::atomic<TSocketHandle> wake_signal_{kInvalidSocket};
};

}  // namespace zelkora
