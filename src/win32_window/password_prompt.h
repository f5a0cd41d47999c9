#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zelkora::win32 {

// Control ids of the password prompt, by which a program can find them.
inline constexpr int kPasswordTextId = 300;
inline constexpr int kPasswordEditId = 301;

// The modal prompt for a device's password: a masked input and a line naming the device (by
// board_name and address when the board was picked by its name, else by its address), in the
// wording both windows share, scaled with the DPI of its monitor. OK
// (Return) gives the text typed (possibly empty), Cancel, Escape and the close box give none.
// The input starts with `suggested`, selected, so that OK alone gives it again.
// answered, when given, gets the answer the moment OK or Cancel is pressed, before the prompt
// has left the screen.
using TPasswordAnswered = std::function<void(const std::optional<std::string>& password)>;
std::optional<std::string> AskDevicePassword(HWND owner, std::string_view device_address,
                                             std::string_view board_name = {},
                                             const std::string& suggested = {},
                                             const TPasswordAnswered& answered = {});

}  // namespace zelkora::win32
