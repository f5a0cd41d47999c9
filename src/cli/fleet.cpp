#include "cli/fleet.h"

#include <chrono>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

#include "cli/announced_port.h"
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
  bool unanswered = false;             // a ".local" name that no board answered for
  double seconds = 0;                  // how long the job took
};

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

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

std::string BoardSummary(const std::vector<std::string>& addresses, const BoardResult& r,
                         const std::string& file) {
  if (r.same_as) return "same board as " + EscapedText(addresses[*r.same_as]) + ": updated once";
  return SummaryText(r.outcome, r.last_message, file);
}

// The typed ".local" names are asked for the ports their boards announce (options.found_ports
// gets them); then, for each address, the earlier one that names the same board: two runs at
// once against one board would only spoil each other. An address that does not resolve stays a
// run of its own. The lookups' trace lines (--verbose) go out in the addresses' order.
void FindBoards(CliOptions& options, std::vector<BoardResult>& results, ITextSink& out) {
  const std::vector<std::string>& addresses = options.addresses;
  std::vector<std::string> endpoints(addresses.size());
  std::vector<AnnouncedPort> announced(addresses.size());
  // A name may take its resolver's seconds: they pass side by side.
  RunJobs(addresses.size(), options.jobs, [&](std::size_t i) {
    try {
      announced[i] = AskAnnouncedPort(options, addresses[i]);
      if (announced[i].asked && !announced[i].answered) return;  // the run will say so
      TFlashRequest request = FlashRequestFor(options, addresses[i]);
      if (!announced[i].port.empty()) request.device_port = announced[i].port;
      const std::string address =
          announced[i].answered ? announced[i].address : Trim(request.device_address);
      endpoints[i] = DeviceEndpoint(address, Trim(request.device_port));
    } catch (...) {
      endpoints[i].clear();
    }
  });
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    if (!announced[i].port.empty()) options.found_ports[addresses[i]] = announced[i].port;
    results[i].unanswered = announced[i].asked && !announced[i].answered;
    const std::string trace = AnnouncedPortTrace(addresses[i], announced[i], options);
    if (options.verbose && !trace.empty())
      out.Write(EscapedText(addresses[i]) + ": " + StampedLine(trace) + "\n");
  }
  const std::vector<std::optional<std::size_t>> same = SameBoardAs(endpoints);
  for (std::size_t i = 0; i < addresses.size(); ++i)
    results[i].same_as = same[i];
}

}  // namespace

std::string StampedLine(const std::string& message) {
  std::string line;
  AppendTimeStamp(line, LocalTimeNow(), RegionalTimeSeparator());
  line += ' ';
  line += message;
  return line;
}

void WriteStamped(ITextSink& out, const std::string& message) {
  out.Write(StampedLine(message) + "\n");
}

std::string ImageRefusal(const CliOptions& options) {
  return zelkora::ImageRefusal(options.file, options.filesystem);
}

int RunFleet(const CliOptions& options, PasswordSource& passwords, const TCancelToken& cancel,
             ITextSink& out, ITextSink& err, TFlashTimings timings,
             std::vector<BoardReport>* reports) {
  return RunFleet(
      options, passwords, cancel, out, err,
      [timings](const TFlashRequest& request, IFlashEvents& events, const TCancelToken& token) {
        return RunFlash(request, events, token, timings);
      },
      reports);
}

int RunFleet(const CliOptions& given, PasswordSource& passwords, const TCancelToken& cancel,
             ITextSink& out, ITextSink& err, const BoardRun& run,
             std::vector<BoardReport>* reports) {
  CliOptions options = given;
  // What every run would find alike is found once, before any device hears of it.
  const std::string file = Trim(options.file);
  const TBoardsImage image = OpenBoardsImage(file, options.filesystem);
  if (!image.refusal.empty()) {
    WriteStamped(out, image.refusal);
    if (reports != nullptr) *reports = EveryBoard(options, TFlashResult::Failed, image.refusal);
    return kExitLogged;
  }
  if (!image.image) {
    const std::string message = MessageForUser(image.error, file);
    PrintProgramError(err, message);
    if (reports != nullptr) *reports = EveryBoard(options, TFlashResult::Failed, message);
    return kExitError;
  }
  const std::vector<std::string>& addresses = options.addresses;
  std::vector<BoardResult> results(addresses.size());
  FindBoards(options, results, out);
  passwords.AskOnceNow("Password for the devices: ");
  // A signal at the prompt, or during the lookups, leaves nothing to start.
  if (cancel.Cancelled()) {
    const std::string line = "Update cancelled: " + cancel.Reason();
    WriteStamped(out, line);
    if (reports != nullptr) *reports = EveryBoard(options, TFlashResult::Cancelled, line);
    return kExitInterrupted;
  }

  std::mutex shared;  // the output and the password source
  RunJobs(addresses.size(), options.jobs, [&](std::size_t i) {
    if (results[i].same_as) return;
    const auto start = std::chrono::steady_clock::now();
    // Whatever a job throws is that board's failure; the other runs go on.
    try {
      TFlashRequest request = FlashRequestFor(options, addresses[i]);
      request.image_file = file;
      request.shared_image = image.image;
      CliEvents events(out, nullptr, &passwords, EscapedText(addresses[i]) + ": ", &shared);
      if (results[i].unanswered) events.NoBoardAnsweredFor(addresses[i]);
      results[i].outcome = run(request, events, cancel);
      results[i].last_message = events.LastMessage();
    } catch (...) {
      results[i].failure = std::current_exception();
    }
    results[i].seconds = SecondsSince(start);
  });

  bool all_updated = true;
  bool cancelled = false;
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    BoardResult& r = results[i];
    if (r.failure) r.outcome = JobOutcome(r.failure);
    const std::string text = BoardSummary(addresses, r, file);
    out.Write(EscapedText(addresses[i]) + ": " + text + "\n");
    if (reports != nullptr) {
      reports->push_back(RunReport(options, addresses[i],
                                   FlashRequestFor(options, addresses[i]).device_port, r.outcome,
                                   text, r.seconds, image.size));
      if (r.same_as) reports->back().result = "skipped";
    }
    if (r.same_as) continue;
    all_updated = all_updated && r.outcome.result == TFlashResult::Updated;
    cancelled = cancelled || r.outcome.result == TFlashResult::Cancelled;
  }
  if (cancelled) return kExitInterrupted;
  return all_updated ? kExitUpdated : kExitLogged;
}

}  // namespace zelkora::cli
