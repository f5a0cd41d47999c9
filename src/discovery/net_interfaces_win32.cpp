/*
 * Lists the machine's IPv4 addresses from GetAdaptersAddresses, one item per unicast address. The
 * adapter's name, index and flags are repeated in each of its items, and the netmask is built from
 * the prefix length, the form in which Windows gives it.
 */
#include <winsock2.h>
#include <ws2tcpip.h>
// After the socket headers, which it needs.
#include <iphlpapi.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "discovery/net_interfaces.h"

namespace zelkora::discovery {
namespace {

// The length -1 makes both calls count the terminator: "Ethernet" measures 9 and is cut back to 8.
// A size of 0 is a failure and 1 an empty text; both give an empty string.
std::string Utf8(const wchar_t* text) {
  if (text == nullptr) return {};
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string out(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  out.resize(static_cast<std::size_t>(size - 1));
  return out;
}

// Works byte by byte. A prefix of 20 gives 255, 255, 240, 0: the third byte has 4 bits left, and
// 0xFF00 >> 4 is 0x0FF0, whose low byte is 0xF0. Testing against before first keeps the unsigned
// subtraction from wrapping.
TIpv4 MaskOf(unsigned prefix_length) {
  TIpv4 mask{};
  for (std::size_t i = 0; i < mask.size(); ++i) {
    const unsigned before = 8 * static_cast<unsigned>(i);  // prefix bits in the bytes before
    const unsigned bits = prefix_length <= before ? 0 : std::min(prefix_length - before, 8u);
    mask[i] = static_cast<std::uint8_t>(0xFF00u >> bits);
  }
  return mask;
}

}  // namespace

std::vector<TNetInterface> ListInterfaces() {
  std::vector<TNetInterface> found;
  const ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
  ULONG size = 16 * 1024;
  std::vector<unsigned char> buffer;
  // Starting from the overflow code lets the loop run its first round. A call that finds the
  // buffer too small writes the needed size into size, which the next round allocates.
  ULONG result = ERROR_BUFFER_OVERFLOW;
  // The list can grow between the call that tells the size and the one that fills it.
  for (int attempt = 0; attempt < 4 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
    buffer.resize(size);
    result = ::GetAdaptersAddresses(AF_INET, flags, nullptr,
                                    reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
  }
  if (result != NO_ERROR) return found;
  // The adapter records and the texts they point to lie inside buffer, so it must stay unchanged
  // during the walk.
  for (const auto* adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.data());
       adapter != nullptr; adapter = adapter->Next) {
    for (const IP_ADAPTER_UNICAST_ADDRESS* unicast = adapter->FirstUnicastAddress;
         unicast != nullptr; unicast = unicast->Next) {
      const sockaddr* address = unicast->Address.lpSockaddr;
      if (address == nullptr || address->sa_family != AF_INET) continue;
      TNetInterface item;
      item.name = Utf8(adapter->FriendlyName);
      item.index = adapter->IfIndex;
      std::memcpy(item.address.data(), &reinterpret_cast<const sockaddr_in*>(address)->sin_addr,
                  item.address.size());
      item.netmask = MaskOf(unicast->OnLinkPrefixLength);
      item.up = adapter->OperStatus == IfOperStatusUp;
      // The system's flag is negative: it marks adapters that cannot do multicast.
      item.multicast = (adapter->Flags & IP_ADAPTER_NO_MULTICAST) == 0;
      item.loopback = adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK;
      found.push_back(std::move(item));
    }
  }
  return found;
}

}  // namespace zelkora::discovery
