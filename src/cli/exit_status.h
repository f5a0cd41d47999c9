#pragma once

#include <string>
#include <string_view>

#include "cli/text_sink.h"
#include "flash/flash_outcome.h"

namespace zelkora::cli {

inline constexpr int kExitUpdated = 0;
inline constexpr int kExitLogged = 1;  // the log's last line says why
inline constexpr int kExitUsage = 2;
inline constexpr int kExitError = 3;  // the message goes to standard error
inline constexpr int kExitInterrupted = 130;

int ExitStatus(TFlashResult result);

// An error outcome in the terminal's words: an image held by another program named as such,
// every other message as the window's error prompt shows it (with its full stop).
std::string MessageForUser(const TFlashOutcome& outcome, const std::string& image_file);

// "zelkora-flash-cli: " and the message, as one line.
void PrintProgramError(ITextSink& err, std::string_view message);

}  // namespace zelkora::cli
