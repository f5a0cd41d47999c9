#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zelkora {

// The passwords the user gave for devices in this session, by device address, in memory only.
// A kept password is used again without asking; one the device refused is forgotten, so the
// next run for that address asks again. A password let go of is overwritten first.
class TPasswordMemory {
 public:
  TPasswordMemory() = default;
  TPasswordMemory(const TPasswordMemory&) = delete;
  TPasswordMemory& operator=(const TPasswordMemory&) = delete;
  ~TPasswordMemory();

  std::optional<std::string> Recall(std::string_view address) const;
  void Keep(std::string_view address, std::string password);
  void Forget(std::string_view address);

 private:
  std::map<std::string, std::string, std::less<>> kept_;
};

// The password prompt's caption and its line naming the device, in both windows: by the
// board's name when the run's address is that of a board picked from the list by it
// ("Password for esp8266-garage (127.0.0.3):"), else by its address.
std::string PasswordPromptCaption();
std::string PasswordPromptText(std::string_view device_address, std::string_view board_name = {});

}  // namespace zelkora
