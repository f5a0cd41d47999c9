/*
 * Gives socket status reasons their printed names.
 */
#include "flash/socket_reason.h"

namespace zelkora {

// Indexed by ordinal, so the order must match THookSocketReason: HR_CanRead is 6 and finds
// "CanRead".
const std::string_view HookReasonNames[kHookReasonCount] = {
    "ResolvingBegin", "ResolvingEnd", "SocketCreate", "SocketClose", "Bind",
    "Connect",        "CanRead",      "CanWrite",     "Listen",      "Accept",
    "ReadCount",      "WriteCount",   "Wait",         "Error",
};

std::string_view ReasonName(THookSocketReason reason) {
  // A value cast from outside the enum gives an empty view.
  const auto index = static_cast<std::uint8_t>(reason);
  return index < kHookReasonCount ? HookReasonNames[index] : std::string_view{};
}

}  // namespace zelkora
