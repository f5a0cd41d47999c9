#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zelkora {

// What a flash run tells its front end while it goes on. The calls come from the thread that
// runs it, one at a time and in the order of the run.
class IFlashEvents {
 public:
  virtual ~IFlashEvents() = default;

  // One finished log line, time stamp included, without a line break.
  virtual void LogLine(std::string_view line) = 0;
  // The progress bar's position within 0..max.
  virtual void Progress(int position, int max) = 0;
  // The local port the run drew, as the local port text shows it.
  virtual void LocalPortChosen(const std::string& text) = 0;
  // The password of the device at this address, asked when the device wants one; nullopt when
  // the user gives none. The answer is never logged.
  virtual std::optional<std::string> PasswordWanted(std::string_view device_address) = 0;
};

}  // namespace zelkora
