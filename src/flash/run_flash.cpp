#include "flash/run_flash.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

#include "flash/exceptions.h"
#include "flash/flash_log.h"
#include "flash/flash_run.h"
#include "flash/image_check.h"
#include "flash/image_file.h"
#include "flash/trim.h"

namespace zelkora {

namespace {

// Older boards refuse a gzip image with this error; they take the same image uncompressed.
constexpr std::string_view kMagicRefused = "ERROR[10]:";
constexpr int kServesAgainMs = 1000;  // a board serves again about a second after a refusal
constexpr int kCancelLookMs = 20;

// The run's events, with the password that the first attempt was given kept for a second
// attempt, which takes it without asking again. Overwritten when it is let go of.
class KeptPasswordEvents final : public IFlashEvents {
 public:
  explicit KeptPasswordEvents(IFlashEvents& events) : events_(events) {}
  ~KeptPasswordEvents() override {
    if (answer_) std::fill(answer_->begin(), answer_->end(), '\0');
  }

  void LogLine(std::string_view line) override { events_.LogLine(line); }
  void Progress(int position, int max) override { events_.Progress(position, max); }
  void LocalPortChosen(const std::string& text) override { events_.LocalPortChosen(text); }
  std::optional<std::string> PasswordWanted(std::string_view device_address) override {
    if (!asked_) {
      answer_ = events_.PasswordWanted(device_address);
      asked_ = true;
    }
    return answer_;
  }

 private:
  IFlashEvents& events_;
  bool asked_ = false;
  std::optional<std::string> answer_;
};

constexpr const char* kNotStarted = "Update not started: the image file could not be opened";

// The error that ended a run, or the opening of its image, as the run's outcome.
TFlashOutcome ErrorOutcome(const std::exception_ptr& error) {
  TFlashOutcome outcome;
  outcome.result = TFlashResult::Error;
  try {
    std::rethrow_exception(error);
  } catch (const EFOpenError& e) {
    outcome.message = e.what();
    outcome.after_prompt_line = kNotStarted;
    if (dynamic_cast<const EImageInUse*>(&e) != nullptr) {
      outcome.failure = TFlashFailure::ImageInUse;
    }
  } catch (const std::exception& e) {
    outcome.message = e.what();
  } catch (...) {
  }
  return outcome;
}

// One attempt at the update; gives how it ended, and whether the device refused the image for
// being compressed.
TFlashOutcome RunOnce(const TFlashRequest& request, IFlashEvents& events,
                      const TCancelToken& cancel, TFlashTimings timings, TLocalPortSource ports,
                      bool& compressed_refused) {
  TFlashRun run(request, events, timings, std::move(ports), &cancel);
  TFlashOutcome outcome;
  try {
    run.Execute();
  } catch (const EAbort&) {
    outcome.result = TFlashResult::Failed;
  } catch (...) {
    outcome = ErrorOutcome(std::current_exception());
  }
  if (outcome.failure == TFlashFailure::Other) outcome.failure = run.Failure();
  outcome.local_port = run.LocalPort();
  outcome.bytes_sent = run.BytesSent();
  if (outcome.result == TFlashResult::Failed && run.Cancelled()) {
    outcome.result = TFlashResult::Cancelled;
  }
  compressed_refused = outcome.result == TFlashResult::Failed && run.SentCompressed() &&
                       run.DeviceError().starts_with(kMagicRefused);
  return outcome;
}

// Waits about ms; false, with the cancel line logged, when the token ends the wait.
bool PauseUnlessCancelled(const TCancelToken& cancel, int ms, TFlashLog& log) {
  using Clock = std::chrono::steady_clock;
  const auto until = Clock::now() + std::chrono::milliseconds(ms);
  while (!cancel.Cancelled()) {
    const auto now = Clock::now();
    if (now >= until) return true;
    std::this_thread::sleep_for(
        std::min<Clock::duration>(until - now, std::chrono::milliseconds(kCancelLookMs)));
  }
  log.Log("Update cancelled: " + cancel.Reason());
  return false;
}

}  // namespace

TFlashOutcome RunFlash(const TFlashRequest& request, IFlashEvents& events,
                       const TCancelToken& cancel, TFlashTimings timings, TLocalPortSource ports) {
  KeptPasswordEvents kept(events);
  // Both attempts draw from the one source, so the second gets a port of its own.
  const TLocalPortSource draw = [&ports] { return ports(); };
  bool compressed_refused = false;
  TFlashOutcome outcome = RunOnce(request, kept, cancel, timings, draw, compressed_refused);
  if (!compressed_refused) return outcome;

  TFlashRequest plain = request;
  plain.compress = false;
  TFlashLog log(events, plain.verbose);
  log.Log("The device does not take compressed images; sending it uncompressed");
  if (!PauseUnlessCancelled(cancel, kServesAgainMs, log)) {
    outcome.result = TFlashResult::Cancelled;
    return outcome;
  }
  return RunOnce(plain, kept, cancel, timings, draw, compressed_refused);
}

std::string ImageRefusal(const std::string& image_file, bool filesystem) {
  const std::string name = Trim(image_file);
  if (!ImageExists(name)) return "File does not exist";
  return ImageProblem(name, !filesystem);
}

TBoardsImage OpenBoardsImage(const std::string& image_file, bool filesystem) {
  TBoardsImage opened;
  opened.refusal = ImageRefusal(image_file, filesystem);
  if (!opened.refusal.empty()) return opened;
  try {
    opened.image = std::make_shared<const TSharedImage>(Trim(image_file));
    opened.size = opened.image->Size();
  } catch (...) {
    opened.error = ErrorOutcome(std::current_exception());
  }
  return opened;
}

}  // namespace zelkora
