#pragma once

#include <windows.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zelkora::win32 {

// Control ids of the password prompt, by which a program can find them.
inline constexpr int kPasswordTextId = 300;
inline constexpr int kPasswordEditId = 301;

// The modal prompt for a device's password: a masked input and a line naming the device's
// address. OK gives the text typed (possibly empty), Cancel and the close box give none. The
// input starts with `suggested`, selected, so that OK alone gives it again.
std::optional<std::string> AskDevicePassword(HWND owner, std::string_view device_address,
                                             const std::string& suggested);

// The last password given for each address, for the rest of the session, in memory only.
class TPasswordMemory {
 public:
  const std::string& Last(std::string_view device_address) const;
  void Keep(std::string_view device_address, std::string password);
  ~TPasswordMemory();

 private:
  std::map<std::string, std::string, std::less<>> passwords_;
};

}  // namespace zelkora::win32
