// The wake handle on Windows: a loopback datagram socket connected to itself, so that select()
// can wait on it beside the socket it guards. Its datagram is never read: once signalled it
// stays readable.

#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0601
#endif
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include "flash/net_platform.h"

#ifndef WSA_FLAG_NO_HANDLE_INHERIT
#define WSA_FLAG_NO_HANDLE_INHERIT 0x80
#endif

namespace zelkora::net {

bool OpenWake(WakeHandle& out) {
  out = WakeHandle{};
  SOCKET socket = ::WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0,
                               WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (socket == INVALID_SOCKET && ::WSAGetLastError() == WSAEINVAL) {
    socket = ::WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_OVERLAPPED);
  }
  if (socket == INVALID_SOCKET) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  auto* raw = reinterpret_cast<sockaddr*>(&address);
  // Bound to a port of the system's choice, then connected to that same port: only its own
  // datagram can arrive.
  if (::bind(socket, raw, length) != 0 || ::getsockname(socket, raw, &length) != 0 ||
      ::connect(socket, raw, length) != 0) {
    ::closesocket(socket);
    return false;
  }
  out.wait = static_cast<TSocketHandle>(socket);
  out.signal = out.wait;
  return true;
}

void SignalWake(TSocketHandle signal) {
  if (signal == kInvalidSocket) return;
  const char byte = 1;
  ::send(static_cast<SOCKET>(signal), &byte, 1, 0);
}

void CloseWake(const WakeHandle& wake) {
  if (wake.wait != kInvalidSocket) ::closesocket(static_cast<SOCKET>(wake.wait));
}

}  // namespace zelkora::net
