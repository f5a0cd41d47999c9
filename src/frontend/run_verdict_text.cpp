#include "frontend/run_verdict_text.h"

#include <cctype>

#include "frontend/error_prompt_text.h"

namespace zelkora {

namespace {

// "hh:nn:ss zzz " with any separator, as the run stamps its lines.
constexpr std::size_t kStampLength = 13;

bool Digit(char c) {
  return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

std::string_view WithoutStamp(std::string_view line) {
  if (line.size() < kStampLength || line[8] != ' ' || line[12] != ' ') return line;
  for (const std::size_t at : {0u, 1u, 3u, 4u, 6u, 7u, 9u, 10u, 11u}) {
    if (!Digit(line[at])) return line;
  }
  return line.substr(kStampLength);
}

}  // namespace

std::string RunVerdictText(const TFlashOutcome& outcome, std::string_view board,
                           std::string_view last_log_line) {
  switch (outcome.result) {
    case TFlashResult::Updated:
      return "Updated " + std::string(board);
    case TFlashResult::Error:
      if (!outcome.after_prompt_line.empty()) return outcome.after_prompt_line;
      return MessageWithFullStop(outcome.message);
    case TFlashResult::Failed:
    case TFlashResult::Cancelled:
      break;
  }
  return std::string(WithoutStamp(last_log_line));
}

}  // namespace zelkora
