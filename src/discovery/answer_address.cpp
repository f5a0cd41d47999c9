/*
 * Judges an address by its first octet, and a datagram's arrival by its interface index or source.
 */
#include "discovery/answer_address.h"

namespace zelkora::discovery {

bool BoardCanHave(const TIpv4& address, bool arrived_on_loopback) {
  const std::uint8_t first = address[0];
  if (first == 0 || first >= 224) return false;
  return first != 127 || arrived_on_loopback;
}

bool ArrivedOnLoopback(const TDatagram& datagram, const std::vector<net::TNetInterface>& all) {
  if (datagram.interface_index == 0) return datagram.source[0] == 127;
  for (const net::TNetInterface& candidate : all) {
    if (candidate.index == datagram.interface_index) return candidate.loopback;
  }
  // An index not in the list counts as not loopback, so 127.x.x.x is then refused.
  return false;
}

}  // namespace zelkora::discovery
