#include "ui/flash_worker.h"

#include <QMetaObject>
#include <chrono>
#include <condition_variable>
#include <utility>

#include "flash/device_password.h"
#include "flash/flash_events.h"
#include "flash/run_flash.h"
#include "frontend/firewall_follow_up.h"

namespace zelkora {

namespace {

// How long lines wait to be shown together: well below what the eye tells from at once.
constexpr int kFlushDelayMs = 15;
// How often a run waiting for the password looks at its token.
constexpr auto kCancelLookEvery = std::chrono::milliseconds(20);

// The password's answer, shared by the run waiting for it and the prompt on the window's
// thread, which may answer after the run stopped waiting.
struct TAnswer {
  std::mutex mutex;
  std::condition_variable answered;
  bool done = false;
  std::optional<std::string> password;

  ~TAnswer() {
    if (password) WipeText(*password);
  }
};

}  // namespace

// The run's side: reports go under the lock, the password is asked on the window's thread.
class TFlashWorker::TEvents final : public IFlashEvents {
 public:
  TEvents(TFlashWorker& worker, const TCancelToken& cancel) : worker_(worker), cancel_(cancel) {}

  void LogLine(std::string_view line) override {
    worker_.Post({TPending::Line, std::string(line)});
  }
  void Progress(int position, int max) override {
    worker_.Post({TPending::Progress, {}, position, max});
  }
  void LocalPortChosen(const std::string& text) override {
    worker_.Post({TPending::LocalPort, text});
  }
  std::optional<std::string> PasswordWanted(std::string_view device_address) override {
    auto answer = std::make_shared<TAnswer>();
    QMetaObject::invokeMethod(
        &worker_,
        [worker = &worker_, answer, address = std::string(device_address)] {
          worker->Flush();  // what the run said before it asked is on screen first
          std::optional<std::string> given = worker->view_.AskPassword(address);
          const std::lock_guard lock(answer->mutex);
          answer->password = std::move(given);
          answer->done = true;
          answer->answered.notify_one();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(answer->mutex);
    while (!answer->done) {
      if (cancel_.Cancelled()) return std::nullopt;
      answer->answered.wait_for(lock, kCancelLookEvery);
    }
    return answer->password;
  }

 private:
  TFlashWorker& worker_;
  const TCancelToken& cancel_;
};

TFlashWorker::TFlashWorker(IRunView& view) : view_(view) {
  flush_timer_.setSingleShot(true);
  flush_timer_.setInterval(kFlushDelayMs);
  connect(&flush_timer_, &QTimer::timeout, this, &TFlashWorker::Flush);
}

TFlashWorker::~TFlashWorker() {
  if (cancel_) cancel_->Cancel("the window was closed");
  Join();
}

bool TFlashWorker::Start(TFlashRequest request) {
  if (Running()) return false;
  cancel_ = std::make_unique<TCancelToken>();
  const int run = ++run_;
  thread_ = std::thread([this, request = std::move(request), cancel = cancel_.get(), run] {
    TEvents events(*this, *cancel);
    const TFlashOutcome outcome = RunFlash(request, events, *cancel);
    // Where the system tells, why the device may not have connected back. Asking it may take
    // a while, so not on the window's thread.
    for (const std::string& line :
         FirewallFollowUp(outcome, request.random_local_port, TFirewallFrontEnd::Window).lines)
      events.LogLine(line);
    QMetaObject::invokeMethod(
        this,
        [this, outcome, run] {
          if (run == run_ && Running()) Ended(outcome);
        },
        Qt::QueuedConnection);
  });
  return true;
}

void TFlashWorker::CancelAndJoin(const std::string& reason) {
  if (!Running()) return;
  if (cancel_) cancel_->Cancel(reason);
  Join();
  Flush();
}

void TFlashWorker::Post(TPending pending) {
  bool post = false;
  {
    const std::lock_guard lock(mutex_);
    // Only the last position of a row of them is ever seen.
    if (pending.kind == TPending::Progress && !pending_.empty() &&
        pending_.back().kind == TPending::Progress) {
      pending_.back() = std::move(pending);
    } else {
      pending_.push_back(std::move(pending));
    }
    post = !flush_posted_;
    flush_posted_ = true;
  }
  if (post) {
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (!flush_timer_.isActive()) flush_timer_.start();
        },
        Qt::QueuedConnection);
  }
}

void TFlashWorker::Flush() {
  std::vector<TPending> batch;
  {
    const std::lock_guard lock(mutex_);
    batch.swap(pending_);
    flush_posted_ = false;
  }
  std::vector<std::string> lines;
  auto show_lines = [&] {
    if (lines.empty()) return;
    view_.ShowLogLines(lines);
    lines.clear();
  };
  for (TPending& pending : batch) {
    switch (pending.kind) {
      case TPending::Line:
        lines.push_back(std::move(pending.text));
        break;
      case TPending::Progress:
        show_lines();
        view_.ShowProgress(pending.position, pending.max);
        break;
      case TPending::LocalPort:
        show_lines();
        view_.ShowLocalPort(pending.text);
        break;
    }
  }
  show_lines();
}

void TFlashWorker::Ended(const TFlashOutcome& outcome) {
  Join();
  Flush();
  view_.RunEnded(outcome);
}

void TFlashWorker::Join() {
  if (thread_.joinable()) thread_.join();
  cancel_.reset();  // its wake handle is not kept from one run to the next
}

}  // namespace zelkora
