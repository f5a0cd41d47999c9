#include "flash/run_flash.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <string_view>
#include <thread>
#include <utility>

#include "flash/exceptions.h"
#include "flash/flash_log.h"

namespace zelkora {

namespace {

// Older boards refuse a gzip image with this error; they take the same image uncompressed.
constexpr std::string_view kMagicRefused = "ERROR[10]:";
constexpr int kServesAgainMs = 1000;  // a board serves again about a second after a refusal
constexpr int kCancelLookMs = 20;

// The password given in the first attempt; a second attempt takes it without asking again.
// Overwritten when it is let go of.
struct KeptPassword {
  bool asked = false;
  std::optional<std::string> answer;
  ~KeptPassword() {
    if (answer) std::fill(answer->begin(), answer->end(), '\0');
  }
};

// The run's inputs come from the request; what it writes goes to the events.
class RequestHost final : public IFlashHost {
 public:
  RequestHost(const TFlashRequest& request, IFlashEvents& events, KeptPassword& password)
      : request_(request),
        events_(events),
        password_(password),
        local_port_text_(request.local_port_text) {}

  std::string InputText(FlashInput input) override {
    switch (input) {
      case FlashInput::ImageFile:
        return request_.image_file;
      case FlashInput::DeviceAddress:
        return request_.device_address;
      case FlashInput::DevicePort:
        return request_.device_port;
      case FlashInput::LocalPortText:
        return local_port_text_;
    }
    return {};
  }
  bool InputChecked(FlashCheck check) override {
    switch (check) {
      case FlashCheck::RandomLocalPort:
        return request_.random_local_port;
      case FlashCheck::Verbose:
        return request_.verbose;
      case FlashCheck::FilesystemImage:
        return request_.filesystem;
    }
    return false;
  }
  void SetLocalPortText(const std::string& text) override {
    local_port_text_ = text;
    events_.LocalPortChosen(text);
  }
  void SetProgressPosition(int position) override {
    position_ = position;
    events_.Progress(position_, max_);
  }
  void SetProgressMax(int max) override {
    if (max == max_) return;  // the bar already has it: no event without news
    max_ = max;
    events_.Progress(position_, max_);
  }
  void AppendLogLine(std::string_view line) override { events_.LogLine(line); }
  std::optional<std::string> DevicePassword(std::string_view device_address) override {
    if (!password_.asked) {
      password_.answer = events_.PasswordWanted(device_address);
      password_.asked = true;
    }
    return password_.answer;
  }

 private:
  const TFlashRequest& request_;
  IFlashEvents& events_;
  KeptPassword& password_;
  std::string local_port_text_;
  int position_ = 0;
  int max_ = 100;
};

constexpr const char* kNotStarted = "Update not started: the image file could not be opened";

TFlashOutcome ErrorOutcome(const char* message) {
  TFlashOutcome outcome;
  outcome.result = TFlashResult::Error;
  outcome.message = message != nullptr ? message : "";
  return outcome;
}

// One attempt at the update; gives how it ended, and whether the device refused the image for
// being compressed.
TFlashOutcome RunOnce(const TFlashRequest& request, IFlashEvents& events, KeptPassword& password,
                      const TCancelToken& cancel, TFlashTimings timings, TLocalPortSource ports,
                      bool& compressed_refused) {
  RequestHost host(request, events, password);
  TFlashRun run(host, timings, std::move(ports), &cancel);
  run.CompressFirmware(request.compress);
  run.Stream(request.stream);
  run.UseSharedImage(request.shared_image.get());
  TFlashOutcome outcome;
  try {
    run.Execute();
  } catch (const EAbort&) {
    outcome.result = TFlashResult::Failed;
  } catch (const EFOpenError& e) {
    outcome = ErrorOutcome(e.what());
    outcome.after_prompt_line = kNotStarted;
    if (dynamic_cast<const EImageInUse*>(&e) != nullptr)
      outcome.failure = TFlashFailure::ImageInUse;
  } catch (const std::exception& e) {
    outcome = ErrorOutcome(e.what());
  } catch (...) {
    outcome = ErrorOutcome(nullptr);
  }
  if (outcome.failure == TFlashFailure::Other) outcome.failure = run.Failure();
  outcome.local_port = run.LocalPort();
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
  KeptPassword password;
  // Both attempts draw from the one source, so the second gets a port of its own.
  const TLocalPortSource draw = [&ports] { return ports(); };
  bool compressed_refused = false;
  TFlashOutcome outcome =
      RunOnce(request, events, password, cancel, timings, draw, compressed_refused);
  if (!compressed_refused) return outcome;

  TFlashRequest plain = request;
  plain.compress = false;
  RequestHost host(plain, events, password);
  TFlashLog log(host);
  log.Log("The device does not take compressed images; sending it uncompressed");
  if (!PauseUnlessCancelled(cancel, kServesAgainMs, log)) {
    outcome.result = TFlashResult::Cancelled;
    return outcome;
  }
  return RunOnce(plain, events, password, cancel, timings, draw, compressed_refused);
}

}  // namespace zelkora
