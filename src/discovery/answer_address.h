#pragma once

// What an address in a multicast DNS answer is worth. Anyone on the link can answer, so an
// address is believed only where a board could have it.

#include <vector>

#include "discovery/dns_message.h"
#include "discovery/mdns_socket.h"
#include "discovery/net_interfaces.h"

namespace zelkora::discovery {

// False for "this network" (0.0.0.0/8), multicast (224.0.0.0/4) and the reserved block with
// the broadcast address (240.0.0.0/4): none of them reaches one board. Loopback (127.0.0.0/8)
// is this machine, so it counts only in an answer that came in on a loopback interface.
bool BoardCanHave(const TIpv4& address, bool arrived_on_loopback);

// Whether the datagram came in on a loopback interface of `all`. Where the system does not say
// which interface (Windows), a loopback source tells, since no other interface delivers one.
bool ArrivedOnLoopback(const TDatagram& datagram, const std::vector<net::TNetInterface>& all);

}  // namespace zelkora::discovery
