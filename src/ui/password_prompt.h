#pragma once

#include <QString>
#include <optional>
#include <string>
#include <string_view>

class QWidget;

namespace zelkora {

// Asks for a device's password in a modal prompt over the owner, the text naming the device
// (PasswordPromptText) and the input masked. nullopt when the user cancels (Cancel, Escape, the
// close box).
std::optional<std::string> AskDevicePassword(QWidget* owner, std::string_view text);

}  // namespace zelkora
