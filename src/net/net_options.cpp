// The socket calls that read alike on every system, over the platform files' SetOption and
// WaitReadableOrWoken.

#include "net/net_platform.h"
#include "net/net_sockaddr.h"

namespace zelkora::net {

std::int32_t JoinGroup(TSocketHandle handle, const TIpv4& group, const TIpv4& interface_address) {
  ip_mreq membership{};
  membership.imr_multiaddr = ToInAddr(group);
  membership.imr_interface = ToInAddr(interface_address);
  return SetOption(handle, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership);
}

std::int32_t SetMulticastInterface(TSocketHandle handle, const TIpv4& interface_address) {
  const in_addr out_of = ToInAddr(interface_address);
  return SetOption(handle, IPPROTO_IP, IP_MULTICAST_IF, &out_of, sizeof out_of);
}

std::int32_t SetReceiveBuffer(TSocketHandle handle, int bytes) {
  return SetOption(handle, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

std::int32_t WaitReadable(TSocketHandle handle, int timeout_ms, bool& ready) {
  bool woken = false;
  return WaitReadableOrWoken(handle, kInvalidSocket, timeout_ms, ready, woken);
}

}  // namespace zelkora::net
