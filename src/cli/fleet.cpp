#include "cli/fleet.h"

#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

#include "cli/board_jobs.h"
#include "cli/cli_events.h"
#include "cli/exit_status.h"
#include "cli/same_board.h"
#include "flash/device_endpoint.h"
#include "flash/device_text.h"
#include "flash/flash_log.h"
#include "flash/run_flash.h"
#include "flash/trim.h"

namespace zelkora::cli {

namespace {

struct BoardResult {
  TFlashOutcome outcome;
  std::string last_message;
  std::exception_ptr failure;          // the job ended by an exception
  std::optional<std::size_t> same_as;  // an earlier address names this board: no run
};

// A job that ended by an exception, as an error of its run.
TFlashOutcome JobOutcome(const std::exception_ptr& failure) {
  TFlashOutcome outcome;
  outcome.result = TFlashResult::Error;
  try {
    std::rethrow_exception(failure);
  } catch (const std::bad_alloc&) {
    outcome.message = "The update stopped: out of memory";
  } catch (const std::exception& e) {
    outcome.message = "The update stopped: " + EscapedText(e.what());
  } catch (...) {
    outcome.message = "The update stopped: unexpected failure";
  }
  return outcome;
}

std::string SummaryLine(const std::vector<std::string>& addresses, std::size_t i,
                        const BoardResult& r, const std::string& file) {
  std::string line = EscapedText(addresses[i]) + ": ";
  if (r.same_as) {
    return line + "same board as " + EscapedText(addresses[*r.same_as]) + ": updated once\n";
  }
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

// For each address, the earlier one that names the same board: two runs at once against one
// board would only spoil each other. An address that does not resolve stays a run of its own.
std::vector<std::optional<std::size_t>> SameBoards(const CliOptions& options) {
  const std::vector<std::string>& addresses = options.addresses;
  std::vector<std::string> endpoints(addresses.size());
  // A name may take its resolver's seconds: they pass side by side.
  RunJobs(addresses.size(), options.jobs, [&](std::size_t i) {
    try {
      const TFlashRequest request = FlashRequestFor(options, addresses[i]);
      endpoints[i] = DeviceEndpoint(Trim(request.device_address), Trim(request.device_port));
    } catch (...) {
      endpoints[i].clear();
    }
  });
  return SameBoardAs(endpoints);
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
  return zelkora::ImageRefusal(options.file, options.filesystem);
}

int RunFleet(const CliOptions& options, PasswordSource& passwords, const TCancelToken& cancel,
             ITextSink& out, ITextSink& err, TFlashTimings timings) {
  return RunFleet(
      options, passwords, cancel, out, err,
      [timings](const TFlashRequest& request, IFlashEvents& events, const TCancelToken& token) {
        return RunFlash(request, events, token, timings);
      });
}

int RunFleet(const CliOptions& options, PasswordSource& passwords, const TCancelToken& cancel,
             ITextSink& out, ITextSink& err, const BoardRun& run) {
  // What every run would find alike is found once, before any device hears of it.
  const std::string file = Trim(options.file);
  const TBoardsImage image = OpenBoardsImage(file, options.filesystem);
  if (!image.refusal.empty()) {
    WriteStamped(out, image.refusal);
    return kExitLogged;
  }
  if (!image.image) {
    PrintProgramError(err, MessageForUser(image.error, file));
    return kExitError;
  }
  const std::vector<std::string>& addresses = options.addresses;
  std::vector<BoardResult> results(addresses.size());
  const std::vector<std::optional<std::size_t>> same = SameBoards(options);
  for (std::size_t i = 0; i < addresses.size(); ++i)
    results[i].same_as = same[i];
  passwords.AskOnceNow("Password for the devices: ");
  // A signal at the prompt, or during the lookups, leaves nothing to start.
  if (cancel.Cancelled()) {
    WriteStamped(out, "Update cancelled: " + cancel.Reason());
    return kExitInterrupted;
  }

  std::mutex shared;  // the output and the password source
  RunJobs(addresses.size(), options.jobs, [&](std::size_t i) {
    if (results[i].same_as) return;
    // Whatever a job throws is that board's failure; the other runs go on.
    try {
      TFlashRequest request = FlashRequestFor(options, addresses[i]);
      request.image_file = file;
      request.shared_image = image.image;
      CliEvents events(out, nullptr, &passwords, EscapedText(addresses[i]) + ": ", &shared);
      results[i].outcome = run(request, events, cancel);
      results[i].last_message = events.LastMessage();
    } catch (...) {
      results[i].failure = std::current_exception();
    }
  });

  bool all_updated = true;
  bool cancelled = false;
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    BoardResult& r = results[i];
    if (r.failure) r.outcome = JobOutcome(r.failure);
    out.Write(SummaryLine(addresses, i, r, file));
    if (r.same_as) continue;
    all_updated = all_updated && r.outcome.result == TFlashResult::Updated;
    cancelled = cancelled || r.outcome.result == TFlashResult::Cancelled;
  }
  if (cancelled) return kExitInterrupted;
  return all_updated ? kExitUpdated : kExitLogged;
}

}  // namespace zelkora::cli
