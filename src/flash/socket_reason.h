#pragma once

#include <cstdint>
#include <string_view>

namespace zelkora {

// Why a socket reports a status event. The ordinals are part of the trace format.
enum class THookSocketReason : std::uint8_t {
  HR_ResolvingBegin,
  HR_ResolvingEnd,
  HR_SocketCreate,
  HR_SocketClose,
  HR_Bind,
  HR_Connect,
  HR_CanRead,
  HR_CanWrite,
  HR_Listen,
  HR_Accept,
  HR_ReadCount,
  HR_WriteCount,
  HR_Wait,
  HR_Error,
};

inline constexpr int kHookReasonCount = 14;
extern const std::string_view HookReasonNames[kHookReasonCount];

// The printed name of a reason, looked up by its ordinal.
std::string_view ReasonName(THookSocketReason reason);

}  // namespace zelkora
