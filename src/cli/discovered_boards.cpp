#include "cli/discovered_boards.h"

#include <algorithm>

#include "cli/exit_status.h"
#include "cli/fleet.h"
#include "flash/device_text.h"

namespace zelkora::cli {

std::optional<int> AddDiscoveredBoards(CliOptions& options, const TCancelToken& cancel,
                                       ITextSink& out, ITextSink& err,
                                       const CancellableBrowse& browse, std::string* why) {
  // The line that ends the command, kept for the caller too.
  const auto ended = [why](std::string message) {
    if (why != nullptr) *why = message;
    return message;
  };
  TBrowseOptions browse_options;
  browse_options.timeout_ms = options.discover_timeout_seconds * 1000;
  std::string problem;
  const std::vector<TBoard> boards = browse(browse_options, cancel, &problem);
  if (cancel.Cancelled()) {
    WriteStamped(out, ended("Update cancelled: " + cancel.Reason()));
    return kExitInterrupted;
  }
  if (!problem.empty()) {
    // The problem may quote an interface name from the environment.
    PrintProgramError(err, ended(EscapedText(problem)));
    return kExitLogged;
  }
  bool found = false;
  for (const TBoard& board : boards) {
    if (board.addresses.empty()) continue;
    const std::string& address = board.addresses.front();
    const std::string port = std::to_string(board.port);
    WriteStamped(out,
                 "Found " + EscapedText(board.name) + " at " + EscapedText(address) + ":" + port);
    found = true;
    options.found_names.emplace(address, board.name);
    // One run per address: two at once would only spoil each other.
    const auto end = options.addresses.end();
    if (std::find(options.addresses.begin(), end, address) != end) continue;
    options.addresses.push_back(address);
    options.found_ports[address] = port;
  }
  if (!found) {
    WriteStamped(out, ended("No boards found in " +
                            std::to_string(options.discover_timeout_seconds) + " s"));
    return kExitLogged;
  }
  return std::nullopt;
}

int RunDiscovered(CliOptions options, PasswordSource& passwords, const TCancelToken& cancel,
                  ITextSink& out, ITextSink& err, const CancellableBrowse& browse,
                  TFlashTimings timings, std::vector<BoardReport>* reports) {
  const std::string refusal = ImageRefusal(options);
  if (!refusal.empty()) {
    WriteStamped(out, refusal);
    if (reports != nullptr) *reports = EveryBoard(options, TFlashResult::Failed, refusal);
    return kExitLogged;
  }
  std::string why;
  if (const std::optional<int> status =
          AddDiscoveredBoards(options, cancel, out, err, browse, &why)) {
    // The line that ended the command stands for the typed addresses' results too.
    if (reports != nullptr) {
      const TFlashResult result =
          *status == kExitInterrupted ? TFlashResult::Cancelled : TFlashResult::Failed;
      *reports = EveryBoard(options, result, why);
    }
    return *status;
  }
  return RunFleet(options, passwords, cancel, out, err, timings, reports);
}

}  // namespace zelkora::cli
