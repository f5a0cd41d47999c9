#pragma once

#include <QObject>
#include <QTimer>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "flash/flash_outcome.h"
#include "flash/flash_request.h"
#include "net/cancel_token.h"

namespace zelkora {

// What a run shows, on the window's thread, in the order the run reported it.
class IRunView {
 public:
  virtual ~IRunView() = default;
  // Lines that arrived since the last call, oldest first.
  virtual void ShowLogLines(const std::vector<std::string>& lines) = 0;
  virtual void ShowProgress(int position, int max) = 0;
  virtual void ShowLocalPort(const std::string& text) = 0;
  // Asked while the run waits; the run stops waiting when it is cancelled.
  virtual std::optional<std::string> AskPassword(std::string_view device_address) = 0;
  // The run's thread has ended; everything it reported has been shown.
  virtual void RunEnded(const TFlashOutcome& outcome) = 0;
};

// Runs one flash run at a time on a thread of its own. Lines, progress and the local port are
// collected under a lock and shown together a few milliseconds later, so a fast run costs one
// paint per batch, not one per line; the end of a run shows whatever is still waiting.
class TFlashWorker : public QObject {
 public:
  explicit TFlashWorker(IRunView& view);
  ~TFlashWorker() override;  // cancels and joins a run still going on

  bool Running() const { return thread_.joinable(); }
  // Starts a run; false while one goes on.
  bool Start(TFlashRequest request);
  // Ends the run at its next wait with the line "Update cancelled: " and the reason, waits
  // for its thread and shows what it reported, except RunEnded.
  void CancelAndJoin(const std::string& reason);

 private:
  class TEvents;
  struct TPending {
    enum Kind { Line, Progress, LocalPort } kind;
    std::string text;
    int position = 0;
    int max = 0;
  };

  void Post(TPending pending);  // any thread
  void Flush();                 // the window's thread
  void Ended(const TFlashOutcome& outcome);
  void Join();

  IRunView& view_;
  std::thread thread_;
  std::unique_ptr<TCancelToken> cancel_;
  std::mutex mutex_;
  std::vector<TPending> pending_;
  bool flush_posted_ = false;
  int run_ = 0;  // which run's end the window's thread waits for
  QTimer flush_timer_;
};

}  // namespace zelkora
