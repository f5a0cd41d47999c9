#include "frontend/run_events.h"

#include <utility>

#include "flash/device_password.h"

namespace zelkora {

TRunEvents::~TRunEvents() {
  if (answer_) WipeText(*answer_);  // given after the run had stopped waiting
}

void TRunEvents::Push(TRunEvent event) {
  bool was_empty = false;
  {
    const std::lock_guard lock(mutex_);
    was_empty = queue_.empty();
    // Only the last position of a row of them is ever seen.
    if (std::holds_alternative<TProgressEvent>(event) && !was_empty &&
        std::holds_alternative<TProgressEvent>(queue_.back())) {
      queue_.back() = std::move(event);
    } else {
      queue_.push_back(std::move(event));
    }
  }
  if (was_empty) wake_();
}

void TRunEvents::LogLine(std::string_view line) {
  Push(TLogLineEvent{std::string(line)});
}

void TRunEvents::Progress(int position, int max) {
  Push(TProgressEvent{position, max});
}

void TRunEvents::LocalPortChosen(const std::string& text) {
  Push(TLocalPortEvent{text});
}

std::optional<std::string> TRunEvents::PasswordWanted(std::string_view device_address) {
  Push(TPasswordEvent{std::string(device_address)});
  std::unique_lock lock(mutex_);
  answered_.wait(lock, [&] { return answer_ready_ || cancel_.Cancelled(); });
  if (!answer_ready_) return std::nullopt;
  answer_ready_ = false;
  return std::exchange(answer_, std::nullopt);
}

void TRunEvents::Ended(TFlashOutcome outcome) {
  Push(TRunEndedEvent{std::move(outcome)});
}

std::deque<TRunEvent> TRunEvents::Take() {
  const std::lock_guard lock(mutex_);
  return std::exchange(queue_, {});
}

bool TRunEvents::Pending() {
  const std::lock_guard lock(mutex_);
  return !queue_.empty();
}

void TRunEvents::AnswerPassword(std::optional<std::string> password) {
  {
    const std::lock_guard lock(mutex_);
    if (answer_) WipeText(*answer_);
    answer_ = std::move(password);
    answer_ready_ = true;
  }
  answered_.notify_all();
}

void TRunEvents::Cancel(const std::string& reason) {
  cancel_.Cancel(reason);
  // Taken and let go of, so that a worker between its check of the token and its wait sees
  // the notice.
  { const std::lock_guard lock(mutex_); }
  answered_.notify_all();
}

}  // namespace zelkora
