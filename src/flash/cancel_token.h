#pragma once

#include <atomic>
#include <mutex>
#include <string>

namespace zelkora {

// Ends a flash run from another thread (the window's close box, a signal on the command
// line). The run looks at it in every wait and ends with one log line, "Update cancelled: "
// and the reason.
class TCancelToken {
 public:
  TCancelToken() = default;
  TCancelToken(const TCancelToken&) = delete;
  TCancelToken& operator=(const TCancelToken&) = delete;

  // Safe from any thread; the first reason given is kept.
  void Cancel(const std::string& reason);
  bool Cancelled() const { return cancelled_.load(std::memory_order_acquire); }
  std::string Reason() const;

 private:
  std::atomic<bool> cancelled_{false};
  mutable std::mutex mutex_;
  std::string reason_;
};

}  // namespace zelkora
