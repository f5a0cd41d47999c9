/*
 * Lists the machine's IPv4 addresses from getifaddrs, one item per address, with names and flags
 * copied out before the system's list is freed.
 */
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstring>

#include "discovery/net_interfaces.h"

namespace zelkora::discovery {
namespace {

// Gives all zeros for a null or non-IPv4 address, which covers an entry that has no netmask.
TIpv4 BytesOf(const sockaddr* address) {
  TIpv4 bytes{};
  if (address != nullptr && address->sa_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(address);
    std::memcpy(bytes.data(), &in->sin_addr, bytes.size());
  }
  return bytes;
}

}  // namespace

std::vector<TNetInterface> ListInterfaces() {
  std::vector<TNetInterface> found;
  ifaddrs* list = nullptr;
  // A failure returns an empty list, so callers cannot tell it from a machine without IPv4
  // addresses.
  if (::getifaddrs(&list) != 0) return found;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    // ifa_addr may be null for an interface with no address, so that is tested before the family
    // is read.
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    TNetInterface item;
    item.name = entry->ifa_name;
    item.index = ::if_nametoindex(entry->ifa_name);
    item.address = BytesOf(entry->ifa_addr);
    item.netmask = BytesOf(entry->ifa_netmask);
    // IFF_UP alone only says the interface is enabled; IFF_RUNNING also asks that it is
    // operational, which leaves out an unplugged cable.
    item.up = (entry->ifa_flags & IFF_UP) != 0 && (entry->ifa_flags & IFF_RUNNING) != 0;
    item.multicast = (entry->ifa_flags & IFF_MULTICAST) != 0;
    item.loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
    found.push_back(std::move(item));
  }
  ::freeifaddrs(list);
  return found;
}

}  // namespace zelkora::discovery
