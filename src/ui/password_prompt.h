#pragma once

#include <QString>
#include <optional>
#include <string>
#include <string_view>

class QWidget;

namespace zelkora {

// Asks for the password of the device at the address in a modal prompt over the owner, with
// the input masked. nullopt when the user cancels (Cancel, Escape, the close box).
std::optional<std::string> AskDevicePassword(QWidget* owner, std::string_view device_address);

}  // namespace zelkora
