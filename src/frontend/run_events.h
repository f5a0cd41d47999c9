#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "flash/flash_events.h"
#include "flash/flash_outcome.h"
#include "net/cancel_token.h"

namespace zelkora {

// What a run reports, as the window's thread takes it.
struct TLogLineEvent {
  std::string line;
};
struct TProgressEvent {
  int position = 0;
  int max = 0;
};
struct TLocalPortEvent {
  std::string text;
};
struct TPasswordEvent {
  std::string device_address;
};
struct TRunEndedEvent {
  TFlashOutcome outcome;
};
using TRunEvent =
    std::variant<TLogLineEvent, TProgressEvent, TLocalPortEvent, TPasswordEvent, TRunEndedEvent>;

// The bridge between one run on its worker thread and a window's thread, for both windows.
// The worker's events queue up in their order; the first one into an empty queue calls wake
// (which hands the window's thread a call to Take: a posted message, a queued call), so a
// burst of lines costs one wake. A password is asked for by the window's thread while the
// worker waits, and the wait ends when the run is cancelled.
class TRunEvents final : public IFlashEvents {
 public:
  // wake is called on the worker's thread.
  explicit TRunEvents(std::function<void()> wake) : wake_(std::move(wake)) {}
  ~TRunEvents() override;
  TRunEvents(const TRunEvents&) = delete;
  TRunEvents& operator=(const TRunEvents&) = delete;

  // The run's token; its wake handle goes with the bridge.
  const TCancelToken& Token() const { return cancel_; }
  // Any thread: ends the run at its next wait, the wait for a password included.
  void Cancel(const std::string& reason);

  // Worker's side.
  void LogLine(std::string_view line) override;
  void Progress(int position, int max) override;
  void LocalPortChosen(const std::string& text) override;
  std::optional<std::string> PasswordWanted(std::string_view device_address) override;
  void Ended(TFlashOutcome outcome);

  // Window's side: everything queued so far, in order.
  std::deque<TRunEvent> Take();
  bool Pending();
  // The answer to the last password event; nullopt when none was given.
  void AnswerPassword(std::optional<std::string> password);

 private:
  void Push(TRunEvent event);

  std::function<void()> wake_;
  TCancelToken cancel_;
  std::mutex mutex_;
  std::condition_variable answered_;
  std::deque<TRunEvent> queue_;
  bool answer_ready_ = false;
  std::optional<std::string> answer_;
};

}  // namespace zelkora
