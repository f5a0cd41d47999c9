#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace zelkora::net {

// Runs `work` on a thread of its own and waits for its result up to timeout_ms; none when it
// has not finished by then. For a call that cannot be bounded itself (the system's resolver):
// the thread then finishes unobserved, so `work` must own everything it uses (it is copied).
template <typename T, typename Work>
std::optional<T> CallWithin(int timeout_ms, Work work) {
  struct Shared {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<T> result;
  };
  auto shared = std::make_shared<Shared>();
  try {
    std::thread([shared, work]() mutable {
      T value = work();
      {
        const std::lock_guard lock(shared->mutex);
        shared->result = std::move(value);
      }
      shared->done.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return work();  // no thread to be had: the call as it is
  }
  std::unique_lock lock(shared->mutex);
  if (!shared->done.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                             [&] { return shared->result.has_value(); })) {
    return std::nullopt;
  }
  return std::move(shared->result);
}

}  // namespace zelkora::net
