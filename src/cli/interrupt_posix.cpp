/*
 * Routes SIGINT and SIGTERM to a cancel token while an InterruptCancels object lives. A handler
 * gets no context, so the token's address sits in one global atomic, which serves one such object
 * at a time. The constructor sets it before installing the handler; the destructor goes the other
 * way round.
 */
#include <signal.h>

#include <atomic>

#include "cli/interrupt.h"

namespace zelkora::cli {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM};

// An atomic built on a lock could deadlock when the signal interrupts the lock's holder.
static_assert(std::atomic<TCancelToken*>::is_always_lock_free);
std::atomic<TCancelToken*> g_token{nullptr};

// A signal handler may only do what is safe there: the token's signal cancel takes no lock.
void OnSignal(int) {
  if (TCancelToken* token = g_token.load()) token->CancelFromSignal();
}

}  // namespace

struct InterruptCancels::Impl {
  struct sigaction previous[std::size(kSignals)]{};
};

InterruptCancels::InterruptCancels(TCancelToken& token) : impl_(std::make_unique<Impl>()) {
  token.SetSignalReason("interrupted");
  g_token.store(&token);
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // Lets system calls that can be restarted go on after the handler, instead of failing with
  // EINTR.
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < std::size(kSignals); ++i)
    ::sigaction(kSignals[i], &action, &impl_->previous[i]);
}

InterruptCancels::~InterruptCancels() {
  for (std::size_t i = 0; i < std::size(kSignals); ++i)
    ::sigaction(kSignals[i], &impl_->previous[i], nullptr);
  g_token.store(nullptr);
}

}  // namespace zelkora::cli
