#include "net/cancel_token.h"

#include "net/net_platform.h"

namespace zelkora {

// A signal handler may use only what works without a lock.
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<TSocketHandle>::is_always_lock_free);

TCancelToken::~TCancelToken() {
  net::CloseWake({wake_wait_.load(), wake_signal_.load()});
}

void TCancelToken::Cancel(const std::string& reason) {
  {
    const std::lock_guard lock(mutex_);
    int live = kLive;
    if (!state_.compare_exchange_strong(live, kClaimed)) return;
    reason_ = reason;
    state_.store(kCancelled);
  }
  Wake();
}

void TCancelToken::CancelFromSignal() {
  int live = kLive;
  if (!state_.compare_exchange_strong(live, kCancelledBySignal)) return;
  Wake();
}

std::string TCancelToken::Reason() const {
  const int state = state_.load();
  if (state == kCancelledBySignal) return signal_reason_;
  const std::lock_guard lock(mutex_);
  return state == kCancelled ? reason_ : std::string();
}

// The state is set before the handle is looked at, and WakeHandle publishes the handle before
// it looks at the state: one of the two sides always signals.
void TCancelToken::Wake() const {
  net::SignalWake(wake_signal_.load());
}

TSocketHandle TCancelToken::WakeHandle() const {
  const std::lock_guard lock(mutex_);
  if (!wake_made_) {
    wake_made_ = true;
    net::WakeHandle wake;
    if (net::OpenWake(wake)) {
      wake_signal_.store(wake.signal);
      wake_wait_.store(wake.wait);
      if (Cancelled()) Wake();
    }
  }
  return wake_wait_.load();
}

}  // namespace zelkora
