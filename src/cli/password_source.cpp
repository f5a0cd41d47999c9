/*
 * Picks the device password from the first source that applies: a file already read, one answer
 * typed for all devices, the environment, then a prompt per Ask. UseFile and AskOnceNow run before
 * Ask and leave their results in file_password_ and typed_once_. UseFile has to come before
 * AskOnceNow, which skips its prompt once file_ is set.
 */
#include "cli/password_source.h"

#include "cli/cli_platform.h"
#include "cli/password_file.h"

namespace zelkora::cli {

namespace {

constexpr int kStdin = 0;
constexpr int kStderr = 2;

}  // namespace

// The prompt keeps the bare token pointer, so the token must outlive the platform and the
// PasswordSource that takes it.
PasswordPlatform SystemPasswordPlatform(const TCancelToken* cancel) {
  PasswordPlatform platform;
  platform.environment = [](const char* name) { return EnvironmentText(name); };
  platform.input_is_terminal = [] { return IsTerminal(kStdin); };
  // Standard output carries the log, which may go to a file: the prompt goes beside the bar,
  // or, with that redirected too, to the terminal it is typed on.
  platform.prompt = [cancel](const std::string& prompt) {
    const int out = IsTerminal(kStderr) ? kStderr : kStdin;
    const TSocketHandle wake = cancel != nullptr ? cancel->WakeHandle() : kInvalidSocket;
    return ReadHiddenLine(kStdin, out, prompt, kMaxPasswordSize, wake);
  };
  return platform;
}

PasswordSource::PasswordSource(PasswordPlatform platform)
    : platform_(std::move(platform)),
      file_password_(kPasswordFileRead),
      typed_once_(kMaxPasswordSize + 2) {}

void PasswordSource::AskOnceNow(const std::string& prompt) {
  if (file_) return;
  const std::optional<std::string> from_environment = platform_.environment(kPasswordVariable);
  if (from_environment && !from_environment->empty()) return;
  if (!platform_.input_is_terminal()) return;
  // Set before the answer is known: a prompt that yields nothing still counts, and later Asks
  // return none instead of prompting again.
  asked_once_ = true;
  std::optional<std::string> typed = platform_.prompt(prompt);
  if (typed) {
    typed_once_.text().assign(*typed);
    WipeString(*typed);
  }
}

std::string PasswordSource::UseFile(const std::string& path) {
  std::string error = ReadPasswordFile(path, file_password_);
  // Left unset after a failed read, so Ask does not turn to that file.
  if (error.empty()) file_ = path;
  return error;
}

std::optional<std::string> PasswordSource::Ask(std::string_view device_address) {
  if (file_) {
    // The first Ask finds the text UseFile read. Later ones find it wiped and read again; a
    // failure then gives none, without trying the environment.
    if (file_password_.text().empty() && !ReadPasswordFile(*file_, file_password_).empty()) {
      return std::nullopt;
    }
    std::optional<std::string> password = file_password_.text();
    WipeString(file_password_.text());
    return password;
  }
  if (asked_once_) {
    if (typed_once_.text().empty()) return std::nullopt;
    return typed_once_.text();
  }
  // Set but empty reads as not set: no device has an empty password.
  std::optional<std::string> from_environment = platform_.environment(kPasswordVariable);
  if (from_environment && !from_environment->empty()) return from_environment;
  if (!platform_.input_is_terminal()) return std::nullopt;
  std::optional<std::string> typed =
      platform_.prompt("Password for the device at " + std::string(device_address) + ": ");
  if (typed && typed->empty()) return std::nullopt;
  return typed;
}

}  // namespace zelkora::cli
