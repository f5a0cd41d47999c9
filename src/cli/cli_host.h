#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cli/cli_options.h"
#include "cli/password_source.h"
#include "cli/progress_bar.h"
#include "cli/text_sink.h"
#include "flash/flash_host.h"

namespace zelkora::cli {

// The flash run's front end on a terminal: the inputs come from the command line, the log
// goes to one sink line by line, the progress to an optional bar.
class CliHost final : public IFlashHost {
 public:
  // bar may be null: no progress is shown (the program's stderr is not a terminal).
  // passwords may be null: a device that wants a password gets none.
  CliHost(const CliOptions& options, ITextSink& log, ProgressBar* bar,
          PasswordSource* passwords = nullptr);

  std::string InputText(FlashInput input) override;
  bool InputChecked(FlashCheck check) override;
  void SetLocalPortText(const std::string& text) override;
  void SetProgressPosition(int position) override;
  void SetProgressMax(int max) override;
  void AppendLogLine(std::string_view line) override;
  std::optional<std::string> DevicePassword(std::string_view device_address) override;

 private:
  const CliOptions& options_;
  ITextSink& log_;
  ProgressBar* bar_;
  PasswordSource* passwords_;
  std::string port_local_;  // the local port field: as typed, then as the run writes it
  std::string line_;        // reused: a log line costs one copy and one write
};

}  // namespace zelkora::cli
