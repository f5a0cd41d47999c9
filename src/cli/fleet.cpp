#include "cli/fleet.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "cli/cli_events.h"
#include "cli/exit_status.h"
#include "flash/device_text.h"
#include "flash/exceptions.h"
#include "flash/flash_log.h"
#include "flash/image_check.h"
#include "flash/image_file.h"
#include "flash/run_flash.h"
#include "flash/trim.h"

namespace zelkora::cli {

namespace {

struct BoardResult {
  TFlashOutcome outcome;
  std::string last_message;
};

std::string SummaryLine(const std::string& address, const BoardResult& r, const std::string& file) {
  std::string line = EscapedText(address) + ": ";
  switch (r.outcome.result) {
    case TFlashResult::Updated:
      line += "updated";
      break;
    case TFlashResult::Error:
      line += MessageForUser(r.outcome, file);
      break;
    case TFlashResult::Failed:
    case TFlashResult::Cancelled:
      line += r.last_message;
      break;
  }
  return line + "\n";
}

}  // namespace

void WriteStamped(ITextSink& out, const std::string& message) {
  std::string line;
  AppendTimeStamp(line, LocalTimeNow(), RegionalTimeSeparator());
  line += ' ';
  line += message;
  line += '\n';
  out.Write(line);
}

std::string ImageRefusal(const CliOptions& options) {
  const std::string file = Trim(options.file);
  if (!ImageExists(file)) return "File does not exist";
  return ImageProblem(file, !options.filesystem);
}

int RunFleet(const CliOptions& options, PasswordSource& passwords, const TCancelToken& cancel,
             ITextSink& out, ITextSink& err, TFlashTimings timings) {
  // What every run would find alike is found once, before any device hears of it.
  const std::string file = Trim(options.file);
  const std::string refusal = ImageRefusal(options);
  if (!refusal.empty()) {
    WriteStamped(out, refusal);
    return kExitLogged;
  }
  std::shared_ptr<const TSharedImage> image;
  try {
    image = std::make_shared<const TSharedImage>(file);
  } catch (const std::exception& e) {
    TFlashOutcome failed;
    failed.result = TFlashResult::Error;
    failed.message = e.what();
    if (dynamic_cast<const EImageInUse*>(&e) != nullptr) failed.failure = TFlashFailure::ImageInUse;
    PrintProgramError(err, MessageForUser(failed, file));
    return kExitError;
  }
  passwords.AskOnceNow("Password for the devices: ");
  // A signal at the prompt leaves nothing to start.
  if (cancel.Cancelled()) {
    WriteStamped(out, "Update cancelled: " + cancel.Reason());
    return kExitInterrupted;
  }

  const std::vector<std::string>& addresses = options.addresses;
  std::vector<BoardResult> results(addresses.size());
  std::mutex shared;  // the output and the password source
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i = next++; i < addresses.size(); i = next++) {
      TFlashRequest request = FlashRequestFor(options, addresses[i]);
      request.image_file = file;
      request.shared_image = image;
      CliEvents events(out, nullptr, &passwords, EscapedText(addresses[i]) + ": ", &shared);
      results[i].outcome = RunFlash(request, events, cancel, timings);
      results[i].last_message = events.LastMessage();
    }
  };
  const std::size_t jobs =
      std::min(addresses.size(), static_cast<std::size_t>(std::max(options.jobs, 1)));
  std::vector<std::thread> workers;
  for (std::size_t j = 1; j < jobs; ++j)
    workers.emplace_back(work);
  work();
  for (std::thread& w : workers)
    w.join();

  bool all_updated = true;
  bool cancelled = false;
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    out.Write(SummaryLine(addresses[i], results[i], file));
    all_updated = all_updated && results[i].outcome.result == TFlashResult::Updated;
    cancelled = cancelled || results[i].outcome.result == TFlashResult::Cancelled;
  }
  if (cancelled) return kExitInterrupted;
  return all_updated ? kExitUpdated : kExitLogged;
}

}  // namespace zelkora::cli
