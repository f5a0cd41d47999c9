#pragma once

#include <cstdint>
#include <string>

namespace zelkora {

// How a flash run ended.
enum class TFlashResult {
  Updated,    // the device confirmed the image
  Failed,     // the run logged why as its last line
  Cancelled,  // the cancel token ended it; its last line says so
  Error,      // a failure for the error prompt: message says what
};

// Why a failed run failed, where a front end has more to say about it than the log line.
enum class TFlashFailure {
  Other,
  NoDeviceConnection,  // the device accepted the invitation but never connected back
  PasswordRefused,     // the device refused the password it was given
  ImageInUse,          // Error: another program holds the image file
};

struct TFlashOutcome {
  TFlashResult result = TFlashResult::Updated;
  // Error: the failure's message (UTF-8), without the prompt's full stop.
  std::string message;
  TFlashFailure failure = TFlashFailure::Other;
  // Error: the log line that follows the error prompt, when the run ended before it began.
  std::string after_prompt_line;
  std::int64_t local_port = 0;  // the port the run listened on, 0 before it had one
  std::int64_t bytes_sent = 0;  // image bytes the device was sent (gzip ones when compressed)
};

}  // namespace zelkora
