/*
 * Turns the outcome of a flash run into an exit status and one line of text for the user.
 * MessageForUser chooses the words, and PrintProgramError puts the program's name before them.
 */
#include "cli/exit_status.h"

#include "cli/cli_options.h"
#include "flash/device_text.h"
#include "frontend/error_prompt_text.h"

namespace zelkora::cli {

int ExitStatus(TFlashResult result) {
  switch (result) {
    case TFlashResult::Updated:
      return kExitUpdated;
    case TFlashResult::Failed:
      return kExitLogged;
    case TFlashResult::Cancelled:
      return kExitInterrupted;
    case TFlashResult::Error:
      return kExitError;
  }
  // Reached only by a value that matches no case above; it counts as an error.
  return kExitError;
}

std::string MessageForUser(const TFlashOutcome& outcome, const std::string& image_file) {
  // Decided by the failure kind, before the message is looked at, so an empty message does no harm
  // here.
  if (outcome.failure == TFlashFailure::ImageInUse) {
    return "Image file is in use by another program: " + EscapedText(image_file);
  }
  if (outcome.message.empty()) return "unexpected failure";
  return MessageWithFullStop(outcome.message);
}

void PrintProgramError(ITextSink& err, std::string_view message) {
  std::string line(kProgramName);
  line.append(": ");
  line.append(message);
  line.push_back('\n');
  err.Write(line);
}

}  // namespace zelkora::cli
