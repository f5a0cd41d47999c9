#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "cli/secret_text.h"
#include "net/cancel_token.h"

namespace zelkora::cli {

inline constexpr const char* kPasswordVariable = "ZELKORA_FLASH_PASSWORD";

// What the password sources need from the system; tests put their own in.
struct PasswordPlatform {
  std::function<std::optional<std::string>(const char* name)> environment;
  std::function<bool()> input_is_terminal;
  // Asks on the terminal without echo; none when nothing is typed or input ends.
  std::function<std::optional<std::string>(const std::string& prompt)> prompt;
};

// The terminal, the environment and the standard input of this process. A cancel of the token
// (a signal at the prompt), when given, ends the prompt without a password.
PasswordPlatform SystemPasswordPlatform(const TCancelToken* cancel = nullptr);

// Where the device's password comes from, first given first: the password file, the
// environment variable, a prompt when standard input is a terminal; otherwise none.
class PasswordSource {
 public:
  explicit PasswordSource(PasswordPlatform platform);

  // Reads the password file now, so that a bad one stops the program before any traffic.
  // Returns the line that says why it cannot, empty on success.
  std::string UseFile(const std::string& path);

  // Asked only when the device wants a password; the answer is the caller's to keep. The file's
  // password is not kept past its first use: a later ask reads the file again.
  std::optional<std::string> Ask(std::string_view device_address);

  // Several devices at once: when neither the file nor the environment gives a password and
  // standard input is a terminal, asks now, once, and answers every later Ask with it.
  void AskOnceNow(const std::string& prompt);

 private:
  PasswordPlatform platform_;
  std::optional<std::string> file_;
  SecretText file_password_;
  bool asked_once_ = false;
  SecretText typed_once_;
};

}  // namespace zelkora::cli
