#include "flash/run_flash.h"

#include <exception>
#include <utility>

#include "flash/exceptions.h"

namespace zelkora {

namespace {

// The run's inputs come from the request; what it writes goes to the events.
class RequestHost final : public IFlashHost {
 public:
  RequestHost(const TFlashRequest& request, IFlashEvents& events)
      : request_(request), events_(events), local_port_text_(request.local_port_text) {}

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
    max_ = max;
    events_.Progress(position_, max_);
  }
  void AppendLogLine(std::string_view line) override { events_.LogLine(line); }
  std::optional<std::string> DevicePassword(std::string_view device_address) override {
    return events_.PasswordWanted(device_address);
  }

 private:
  const TFlashRequest& request_;
  IFlashEvents& events_;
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

}  // namespace

TFlashOutcome RunFlash(const TFlashRequest& request, IFlashEvents& events,
                       const TCancelToken& cancel, TFlashTimings timings, TLocalPortSource ports) {
  RequestHost host(request, events);
  TFlashRun run(host, timings, std::move(ports), &cancel);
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
  if (outcome.result == TFlashResult::Failed && cancel.Cancelled())
    outcome.result = TFlashResult::Cancelled;
  return outcome;
}

}  // namespace zelkora
