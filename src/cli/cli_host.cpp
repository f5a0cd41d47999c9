/*
 * Answers the flash run's questions from the parsed options and passes its output on, log lines to
 * the sink and positions to the bar. The local port text is the one input held as a copy, because
 * the run can write it back and read it again. Bar and password source are optional, so each use
 * tests for null first.
 */
#include "cli/cli_host.h"

namespace zelkora::cli {

CliHost::CliHost(const CliOptions& options, ITextSink& log, ProgressBar* bar,
                 PasswordSource* passwords)
    : options_(options),
      log_(log),
      bar_(bar),
      passwords_(passwords),
      port_local_(options.local_port.value_or("")) {}

std::string CliHost::InputText(FlashInput input) {
  switch (input) {
    case FlashInput::ImageFile:
      return options_.file;
    case FlashInput::DeviceAddress:
      return options_.address;
    case FlashInput::DevicePort:
      return options_.port;
    case FlashInput::LocalPortText:
      return port_local_;
  }
  return {};
}

bool CliHost::InputChecked(FlashCheck check) {
  switch (check) {
    case FlashCheck::RandomLocalPort:
      // Random means that the option was absent, so a later SetLocalPortText does not change this
      // answer.
      return !options_.local_port.has_value();
    case FlashCheck::Verbose:
      return options_.verbose;
    case FlashCheck::FilesystemImage:
      return options_.filesystem;
  }
  return false;
}

void CliHost::SetLocalPortText(const std::string& text) {
  port_local_ = text;
}

void CliHost::SetProgressPosition(int position) {
  if (bar_ != nullptr) bar_->SetPosition(position);
}

void CliHost::SetProgressMax(int max) {
  if (bar_ != nullptr) bar_->SetMax(max);
}

void CliHost::AppendLogLine(std::string_view line) {
  // The bar makes room before the text goes out, and the newline is joined on first so that the
  // sink gets the whole line in one write.
  if (bar_ != nullptr) bar_->MakeRoomForLine();
  line_.assign(line);
  line_.push_back('\n');
  log_.Write(line_);
}

std::optional<std::string> CliHost::DevicePassword(std::string_view device_address) {
  if (passwords_ == nullptr) return std::nullopt;
  // A prompt may go to the bar's line.
  if (bar_ != nullptr) bar_->MakeRoomForLine();
  return passwords_->Ask(device_address);
}

}  // namespace zelkora::cli
