#include "frontend/error_prompt_text.h"

namespace zelkora {

std::string MessageWithFullStop(std::string_view message) {
  std::string text(message);
  // A byte of a longer UTF-8 sequence is never '.', so the last byte decides.
  if (!text.empty() && text.back() != '.') text += '.';
  return text;
}

std::string ErrorPromptText(std::string_view message) {
  return MessageWithFullStop(message) +
         "\r\n\r\nPress OK to ignore and risk data corruption.\r\n"
         "Press Abort to kill the program.";
}

}  // namespace zelkora
