#pragma once

#include <string_view>

namespace zelkora {

// Shows one notification on the desktop (the notification service on the session bus) with
// the text as its summary, from the program's desktop entry. Nobody waits for an answer.
// Without a session bus or a service nothing is shown and nothing fails.
void NotifyDesktop(std::string_view text);

}  // namespace zelkora
