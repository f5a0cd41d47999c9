#include "flash/password_exchange.h"

#include <optional>
#include <string>

#include "flash/device_password.h"
#include "flash/exceptions.h"

namespace zelkora {

namespace {

// No device takes more; a longer one was cut or mistyped and would only be refused.

[[noreturn]] void EndRun(TFlashRun& run, std::string_view line) {
  run.Log(line);
  throw EAbort();
}

}  // namespace

std::string AnswerPasswordChallenge(TFlashRun& run, IFlashEvents& events, TAnswerWait& answers,
                                    std::string_view nonce, std::string_view device_address) {
  const std::string cnonce = NewCnonce();
  std::string response;
  {
    std::optional<std::string> password = events.PasswordWanted(device_address);
    std::string none;
    const WipeOnExit wipe(password ? *password : none);
    // A prompt that a cancel closed gives no password: the cancel is what happened.
    run.CheckCancel();
    if (!password) EndRun(run, "No password given: the device requires one");
    if (password->size() > kMaxPasswordSize) {
      EndRun(run, "Password longer than " + std::to_string(kMaxPasswordSize) + " bytes: not sent");
    }
    response = AuthResponse(*password, nonce, cnonce);
  }

  // A repeat is this same datagram: a fresh cnonce would be a second, different answer.
  answers.Send(AuthAnswer(cnonce, response));
  run.CheckSockError(answers.Socket());

  const std::string verdict = answers.Await("Password answer").value_or(std::string());
  if (verdict == "Authentication Failed") {
    run.SetFailure(TFlashFailure::PasswordRefused);
    EndRun(run, "Device refused the password");
  }
  if (verdict.empty()) EndRun(run, "No device response to the password");
  return verdict;
}

}  // namespace zelkora
