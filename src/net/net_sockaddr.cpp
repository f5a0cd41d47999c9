/*
 * Converts NetAddress to and from the system's socket structures and numeric text, without any
 * name lookup. Address bytes stay in network order throughout, while the port is in host order in
 * NetAddress and is swapped on the way in and out. NumericText goes through ToSockaddr to reach
 * the system's formatter.
 */
#include "net/net_sockaddr.h"

#include <cstring>

namespace zelkora::net {

in_addr ToInAddr(const TIpv4& address) {
  in_addr out{};
  std::memcpy(&out, address.data(), address.size());
  return out;
}

SockaddrLength ToSockaddr(const NetAddress& address, sockaddr_storage& storage) {
  // Callers pass uninitialised storage, so padding and unset fields are cleared here.
  std::memset(&storage, 0, sizeof storage);
  if (address.ipv6) {
    auto& sin6 = reinterpret_cast<sockaddr_in6&>(storage);
    sin6.sin6_family = AF_INET6;
    sin6.sin6_port = htons(address.port);
    std::memcpy(&sin6.sin6_addr, address.bytes.data(), 16);
    sin6.sin6_scope_id = address.scope_id;
    return sizeof sin6;
  }
  auto& sin = reinterpret_cast<sockaddr_in&>(storage);
  sin.sin_family = AF_INET;
  sin.sin_port = htons(address.port);
  std::memcpy(&sin.sin_addr, address.bytes.data(), 4);
  return sizeof sin;
}

// The family decides how raw is read, so raw must not be null. For another family out is left
// blank.
bool FromSockaddr(const sockaddr* raw, NetAddress& out) {
  out = NetAddress{};
  if (raw->sa_family == AF_INET6) {
    const auto* sin6 = reinterpret_cast<const sockaddr_in6*>(raw);
    out.ipv6 = true;
    std::memcpy(out.bytes.data(), &sin6->sin6_addr, 16);
    out.port = ntohs(sin6->sin6_port);
    out.scope_id = sin6->sin6_scope_id;
    return true;
  }
  if (raw->sa_family == AF_INET) {
    const auto* sin = reinterpret_cast<const sockaddr_in*>(raw);
    std::memcpy(out.bytes.data(), &sin->sin_addr, 4);
    out.port = ntohs(sin->sin_port);
    return true;
  }
  return false;
}

std::string NumericText(const NetAddress& address) {
  sockaddr_storage storage;
  const SockaddrLength length = ToSockaddr(address, storage);
  char text[NI_MAXHOST];
  // NI_NUMERICHOST prevents a reverse lookup, which could block.
  if (::getnameinfo(reinterpret_cast<sockaddr*>(&storage), length, text, sizeof text, nullptr, 0,
                    NI_NUMERICHOST) != 0) {
    return {};
  }
  return text;
}

// Tries IPv4 first, then IPv6; the port keeps its default.
bool ParseNumeric(const std::string& text, NetAddress& out) {
  out = NetAddress{};
  if (::inet_pton(AF_INET, text.c_str(), out.bytes.data()) == 1) return true;
  out = NetAddress{};
  if (::inet_pton(AF_INET6, text.c_str(), out.bytes.data()) == 1) {
    out.ipv6 = true;
    return true;
  }
  out = NetAddress{};
  return false;
}

}  // namespace zelkora::net
