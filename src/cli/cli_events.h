#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "cli/password_source.h"
#include "cli/progress_bar.h"
#include "cli/text_sink.h"
#include "flash/flash_events.h"

namespace zelkora::cli {

// What one flash run tells the terminal: log lines to one sink, line by line, the progress to
// an optional bar, passwords from the source. Several runs side by side each have their own,
// with a prefix naming the device and one lock over the sink and the source they share.
class CliEvents final : public IFlashEvents {
 public:
  // bar may be null: no progress is shown. passwords may be null: a device that wants a
  // password gets none. shared may be null when the run is the only one.
  CliEvents(ITextSink& log, ProgressBar* bar, PasswordSource* passwords, std::string prefix = {},
            std::mutex* shared = nullptr);

  void LogLine(std::string_view line) override;
  void Progress(int position, int max) override;
  void LocalPortChosen(const std::string& text) override;
  std::optional<std::string> PasswordWanted(std::string_view device_address) override;

  // The message of the last log line that is no trace line, without its time stamp: why the
  // run ended.
  const std::string& LastMessage() const { return last_message_; }

  // The run's device is a ".local" name that no board answered for: a line that says the name
  // did not resolve says so too.
  void NoBoardAnsweredFor(const std::string& name);

 private:
  ITextSink& log_;
  ProgressBar* bar_;
  PasswordSource* passwords_;
  std::string prefix_;
  std::mutex* shared_;
  std::string line_;  // reused: a log line costs one copy and one write
  std::string last_message_;
  std::string unresolved_note_;  // follows a resolution failure's line; empty: none
};

}  // namespace zelkora::cli
