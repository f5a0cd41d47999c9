#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelkora::sim {

// "command port size md5", as devices in the field take it.
struct Invitation {
  int command = 0;  // 0 firmware, 100 filesystem
  int port = 0;
  std::int64_t size = 0;
  std::string md5;
};

// The invitation in a datagram, or nothing (and the reason in *why) when the device would
// ignore it: not four fields, a field that is no number, a command other than 0 or 100, a port
// outside 1..65535, or a digest text that is not 32 characters long.
std::optional<Invitation> ParseInvitation(std::string_view datagram, std::string* why);

// The text with CR, LF, tab, backslash and other unprintable bytes written as escapes.
std::string Printable(std::string_view text);

}  // namespace zelkora::sim
