// zelkora-flash-cli: flash runs from the command line.
// Exit status: 0 updated, 1 a failure the log shows, 2 usage error, 3 any other error,
// 130 interrupted.

#include <chrono>
#include <exception>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "cli/announced_port.h"
#include "cli/board_report.h"
#include "cli/cli_events.h"
#include "cli/cli_options.h"
#include "cli/cli_platform.h"
#include "cli/discover_command.h"
#include "cli/discovered_boards.h"
#include "cli/exit_status.h"
#include "cli/fleet.h"
#include "cli/interrupt.h"
#include "cli/password_source.h"
#include "cli/progress_bar.h"
#include "cli/text_sink.h"
#include "flash/device_text.h"
#include "flash/run_flash.h"
#include "flash/socket_layer.h"
#include "flash/trim.h"
#include "frontend/error_prompt_text.h"
#include "frontend/firewall_follow_up.h"
#include "zelkora_version.h"

namespace {

using namespace zelkora;
using namespace zelkora::cli;

constexpr int kStdout = 1;
constexpr int kStderr = 2;

// One device, with a progress bar on a terminal; its result goes to reports.
int RunOne(const CliOptions& options, PasswordSource& passwords, const TCancelToken& cancel,
           ITextSink& log, ITextSink& err, std::vector<BoardReport>& reports) {
  FdSink progress_out(kStderr);
  std::unique_ptr<ProgressBar> bar;
  if (IsTerminal(kStderr)) bar = std::make_unique<ProgressBar>(progress_out);
  CliEvents events(log, bar.get(), &passwords);

  const std::string& address = options.addresses.front();
  TFlashRequest request = FlashRequestFor(options, address);
  const AnnouncedPort announced = AskAnnouncedPort(options, address);
  if (!announced.port.empty()) request.device_port = announced.port;
  if (announced.asked && !announced.answered) events.NoBoardAnsweredFor(address);
  if (options.verbose && announced.asked) {
    events.LogLine(StampedLine(AnnouncedPortTrace(address, announced, options)));
  }
  const auto start = std::chrono::steady_clock::now();
  const TFlashOutcome outcome = RunFlash(request, events, cancel);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (bar) bar->Finish();
  const TFirewallFollowUp firewall =
      FirewallFollowUp(outcome, !options.local_port.has_value(), TFirewallFrontEnd::CommandLine);
  for (const std::string& line : firewall.lines)
    events.LogLine(line);
  const std::string file = Trim(options.file);
  if (outcome.result == TFlashResult::Error) PrintProgramError(err, MessageForUser(outcome, file));
  reports.push_back(RunReport(options, address, request.device_port, outcome,
                              SummaryText(outcome, events.LastMessage(), file), seconds,
                              ImageFileBytes(file)));
  return ExitStatus(outcome.result);
}

// The updates the options ask for, their log to `log`; Ctrl-C and SIGTERM cancel them, at the
// password prompt too. The token's wake handle closes before the socket library is cleaned up.
int RunUpdates(const CliOptions& options, ITextSink& log, ITextSink& err,
               std::vector<BoardReport>& reports) {
  TCancelToken cancel;
  PasswordSource passwords(SystemPasswordPlatform(&cancel));
  if (options.password_file) {
    const std::string error = passwords.UseFile(*options.password_file);
    if (!error.empty()) {
      PrintProgramError(err, error);
      return kExitUsage;
    }
  }
  const InterruptCancels interrupt(cancel);
  try {
    if (options.discovered) {
      return RunDiscovered(
          options, passwords, cancel, log, err,
          [](const TBrowseOptions& o, const TCancelToken& c, std::string* problem) {
            return BrowseBoards(o, &c, problem);
          },
          {}, &reports);
    }
    if (options.addresses.size() == 1) return RunOne(options, passwords, cancel, log, err, reports);
    return RunFleet(options, passwords, cancel, log, err, TFlashTimings{}, &reports);
  } catch (const std::exception& e) {
    PrintProgramError(err, "unexpected failure: " + EscapedText(e.what()));
  } catch (...) {
    PrintProgramError(err, "unexpected failure");
  }
  return kExitError;
}

// With --json the log goes to err and the boards' results, at the end, to out; a usage error
// (an unreadable password file) leaves out empty, as every other usage error does.
int RunUpdates(const CliOptions& options, ITextSink& out, ITextSink& err) {
  std::vector<BoardReport> reports;
  ITextSink& log = options.json ? err : out;
  const int code = RunUpdates(options, log, err, reports);
  if (options.json && code != kExitUsage) out.Write(ReportJson(reports));
  return code;
}

// Starts the socket library for the program's run, before its first socket; false, with the
// reason on `err`, when it cannot be started.
bool StartSocketLayer(ITextSink& err) {
  try {
    SocketLayerStartup();
    return true;
  } catch (const std::exception& e) {
    PrintProgramError(err, MessageWithFullStop(e.what()));
    return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  PrepareStandardOutputs();
  const std::vector<std::string> args = Utf8Arguments(argc, argv);
  const CliParse parse =
      ParseCommandLine(std::span<const std::string>(args).subspan(args.empty() ? 0 : 1));
  FdSink out(kStdout);
  FdSink err(kStderr);

  switch (parse.action) {
    case CliAction::Help:
      out.Write(UsageText());
      return kExitUpdated;
    case CliAction::Version:
      out.Write(std::string(kProgramName) + " " + kVersion + "\n");
      return kExitUpdated;
    case CliAction::UsageError:
      PrintProgramError(err, parse.error);
      err.Write("Try '" + std::string(kProgramName) + " --help' for more information.\n");
      return kExitUsage;
    case CliAction::Discover: {
      if (!StartSocketLayer(err)) return kExitError;
      const int code = RunDiscoverCommand(parse.discover);
      SocketLayerCleanup();
      return code;
    }
    case CliAction::Run:
      break;
  }

  if (!StartSocketLayer(err)) return kExitError;
  const int code = RunUpdates(parse.options, out, err);
  SocketLayerCleanup();
  return code;
}
