#pragma once

#include <string>
#include <string_view>

namespace zelkora {

enum class TPromptAnswer { Ok, Abort };

// The message with a full stop at its end, unless it is empty or has one already.
std::string MessageWithFullStop(std::string_view message);

// The four lines of the error prompt: the message (with its full stop), an empty line, and
// the two lines about OK and Abort, separated by CR LF.
std::string ErrorPromptText(std::string_view message);

}  // namespace zelkora
