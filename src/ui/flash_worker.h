#pragma once

#include <QObject>
#include <QTimer>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "flash/flash_outcome.h"
#include "flash/flash_request.h"
#include "frontend/run_events.h"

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

// Runs one flash run at a time on a thread of its own, over the run bridge. The first event of
// a burst starts a short timer through a queued call, and what arrived by then is shown
// together, so a fast run costs one paint per batch, not one per line; the end of a run shows
// whatever is still waiting.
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
  void Flush();  // the window's thread

  IRunView& view_;
  std::thread thread_;
  // The run's bridge; shared with a Flush that asks for the password, since a close meanwhile
  // ends the run inside that call.
  std::shared_ptr<TRunEvents> events_;
  QTimer flush_timer_;
};

}  // namespace zelkora
