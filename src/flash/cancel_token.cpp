#include "flash/cancel_token.h"

namespace zelkora {

void TCancelToken::Cancel(const std::string& reason) {
  {
    const std::lock_guard lock(mutex_);
    if (cancelled_.load(std::memory_order_relaxed)) return;
    reason_ = reason;
  }
  cancelled_.store(true, std::memory_order_release);
}

std::string TCancelToken::Reason() const {
  const std::lock_guard lock(mutex_);
  return reason_;
}

}  // namespace zelkora
