#include "ui/flash_worker.h"

#include <QMetaObject>
#include <deque>
#include <utility>

#include "flash/run_flash.h"
#include "frontend/firewall_follow_up.h"

namespace zelkora {

namespace {

// How long lines wait to be shown together: well below what the eye tells from at once.
constexpr int kFlushDelayMs = 15;

}  // namespace

TFlashWorker::TFlashWorker(IRunView& view) : view_(view) {
  flush_timer_.setSingleShot(true);
  flush_timer_.setInterval(kFlushDelayMs);
  connect(&flush_timer_, &QTimer::timeout, this, &TFlashWorker::Flush);
}

TFlashWorker::~TFlashWorker() {
  if (!Running()) return;
  events_->Cancel("the window was closed");
  thread_.join();
}

bool TFlashWorker::Start(TFlashRequest request) {
  if (Running()) return false;
  events_ = std::make_shared<TRunEvents>([this] {
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (!flush_timer_.isActive()) flush_timer_.start();
        },
        Qt::QueuedConnection);
  });
  thread_ = std::thread([request = std::move(request), &events = *events_] {
    const TFlashOutcome outcome = RunFlash(request, events, events.Token());
    // Where the system tells, why the device may not have connected back. Asking it may take
    // a while, so not on the window's thread.
    for (const std::string& line :
         FirewallFollowUp(outcome, request.random_local_port, TFirewallFrontEnd::Window).lines)
      events.LogLine(line);
    events.Ended(outcome);
  });
  return true;
}

void TFlashWorker::CancelAndJoin(const std::string& reason) {
  if (!Running()) return;
  events_->Cancel(reason);
  thread_.join();
  Flush();          // its thread is gone already, so the end is not reported
  events_.reset();  // the token's wake handle is not kept from one run to the next
}

void TFlashWorker::Flush() {
  std::shared_ptr<TRunEvents> events = events_;
  if (!events) return;
  std::vector<std::string> lines;
  auto show_lines = [&] {
    if (lines.empty()) return;
    view_.ShowLogLines(lines);
    lines.clear();
  };
  std::deque<TRunEvent> batch = events->Take();
  for (TRunEvent& event : batch) {
    if (auto* line = std::get_if<TLogLineEvent>(&event)) {
      lines.push_back(std::move(line->line));
    } else if (const auto* progress = std::get_if<TProgressEvent>(&event)) {
      show_lines();
      view_.ShowProgress(progress->position, progress->max);
    } else if (const auto* port = std::get_if<TLocalPortEvent>(&event)) {
      show_lines();
      view_.ShowLocalPort(port->text);
    } else if (const auto* password = std::get_if<TPasswordEvent>(&event)) {
      show_lines();  // what the run said before it asked is on screen first
      // A run cancelled meanwhile has stopped waiting: nobody is asked.
      std::optional<std::string> given;
      if (!events->Token().Cancelled()) given = view_.AskPassword(password->device_address);
      events->AnswerPassword(std::move(given));
    } else if (const auto* end = std::get_if<TRunEndedEvent>(&event)) {
      show_lines();
      if (!Running()) return;  // joined by CancelAndJoin
      thread_.join();
      events_.reset();
      events.reset();  // its token's wake handle too, before the end's prompts
      view_.RunEnded(end->outcome);
      return;
    }
  }
  show_lines();
}

}  // namespace zelkora
