// zelkora-flash-cli: one flash run from the command line.
// Exit status: 0 updated, 1 a failure the log shows, 2 usage error, 3 any other error.

#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cli/cli_host.h"
#include "cli/cli_options.h"
#include "cli/cli_platform.h"
#include "cli/discover_command.h"
#include "cli/password_source.h"
#include "cli/progress_bar.h"
#include "cli/text_sink.h"
#include "flash/block_socket.h"
#include "flash/run_flash.h"
#include "zelkora_version.h"

namespace {

using namespace zelkora;
using namespace zelkora::cli;

constexpr int kStdout = 1;
constexpr int kStderr = 2;

constexpr int kExitUpdated = 0;
constexpr int kExitLogged = 1;
constexpr int kExitUsage = 2;
constexpr int kExitError = 3;

void PrintError(std::string_view message) {
  std::string line(kProgramName);
  line.append(": ");
  line.append(message);
  line.push_back('\n');
  WriteAll(kStderr, line.data(), line.size());
}

// The message as the window's error prompt shows it: a full stop added unless it has one.
std::string PromptMessage(const char* what) {
  std::string message = what != nullptr ? what : "";
  if (message.empty()) return "unexpected failure";
  if (message.back() != '.') message.push_back('.');
  return message;
}

// The run's events, shown through the terminal's host.
class HostEvents final : public IFlashEvents {
 public:
  explicit HostEvents(IFlashHost& host) : host_(host) {}
  void LogLine(std::string_view line) override { host_.AppendLogLine(line); }
  void Progress(int position, int max) override {
    if (max != max_) host_.SetProgressMax(max_ = max);
    host_.SetProgressPosition(position);
  }
  void LocalPortChosen(const std::string& text) override { host_.SetLocalPortText(text); }
  std::optional<std::string> PasswordWanted(std::string_view device_address) override {
    return host_.DevicePassword(device_address);
  }

 private:
  IFlashHost& host_;
  int max_ = -1;
};

int Flash(const CliOptions& options, PasswordSource& passwords) {
  FdSink log(kStdout);
  FdSink progress_out(kStderr);
  std::unique_ptr<ProgressBar> bar;
  if (IsTerminal(kStderr)) bar = std::make_unique<ProgressBar>(progress_out);
  CliHost host(options, log, bar.get(), &passwords);
  HostEvents events(host);
  const TCancelToken cancel;

  const TFlashOutcome outcome = RunFlash(FlashRequestFor(options), events, cancel);
  if (bar) bar->Finish();
  switch (outcome.result) {
    case TFlashResult::Updated:
      return kExitUpdated;
    case TFlashResult::Failed:
    case TFlashResult::Cancelled:
      return kExitLogged;  // the run has logged why; nothing more to say
    case TFlashResult::Error:
      break;
  }
  PrintError(PromptMessage(outcome.message.c_str()));
  return kExitError;
}

}  // namespace

int main(int argc, char** argv) {
  PrepareStandardOutputs();
  const std::vector<std::string> args = Utf8Arguments(argc, argv);
  const CliParse parse =
      ParseCommandLine(std::span<const std::string>(args).subspan(args.empty() ? 0 : 1));

  switch (parse.action) {
    case CliAction::Help: {
      const std::string usage = UsageText();
      WriteAll(kStdout, usage.data(), usage.size());
      return kExitUpdated;
    }
    case CliAction::Version: {
      const std::string version = std::string(kProgramName) + " " + kVersion + "\n";
      WriteAll(kStdout, version.data(), version.size());
      return kExitUpdated;
    }
    case CliAction::UsageError: {
      PrintError(parse.error);
      const std::string hint =
          "Try '" + std::string(kProgramName) + " --help' for more information.\n";
      WriteAll(kStderr, hint.data(), hint.size());
      return kExitUsage;
    }
    case CliAction::Discover:
      return RunDiscoverCommand(parse.discover);
    case CliAction::Run:
      break;
  }

  PasswordSource passwords(SystemPasswordPlatform());
  if (parse.options.password_file) {
    const std::string error = passwords.UseFile(*parse.options.password_file);
    if (!error.empty()) {
      PrintError(error);
      return kExitUsage;
    }
  }

  try {
    SocketLayerStartup();
  } catch (const std::exception& e) {
    PrintError(PromptMessage(e.what()));
    return kExitError;
  }
  const int code = Flash(parse.options, passwords);
  SocketLayerCleanup();
  return code;
}
