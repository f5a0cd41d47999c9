#pragma once

#include <cstdint>

namespace zelkora {

// An operating-system socket handle (a descriptor on POSIX, a SOCKET on Windows).
using TSocketHandle = std::uintptr_t;
inline constexpr TSocketHandle kInvalidSocket = ~TSocketHandle{0};

// Outcomes of socket calls that the layers above act on, in the Windows socket numbering that
// every platform's results use.
inline constexpr std::int32_t kSocketAddressInUse = 10048;
inline constexpr std::int32_t kSocketTimedOut = 10060;
// A call that does not wait found no room to send.
inline constexpr std::int32_t kSocketWouldBlock = 10035;
// An argument the system refuses, such as a port text that names no port.
inline constexpr std::int32_t kSocketInvalidArgument = 10022;
// The peer ended the connection: a reset, and on a stream's receive an orderly close too.
inline constexpr std::int32_t kSocketConnectionEnded = 10054;
// A timed wait that the socket's wake handle ended early; reported by no Error event.
inline constexpr std::int32_t kSocketInterrupted = 10004;

}  // namespace zelkora
