#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "discovery/dns_message.h"

namespace zelkora::discovery {

// The IPv4 address that the owner of a ".local" host name gives when asked over multicast
// DNS: an A query sent from port 5353 on each interface discovery uses (ChooseInterfaces),
// the first address a board can have taken (BoardCanHave). None when nobody gave one within
// timeout_ms or the query could not be sent.
std::optional<TIpv4> QueryLocalName(std::string_view host, int timeout_ms);

// As above, the same query asking for the board's update service too (its SRV record, the
// host's label as the "_arduino._tcp" instance): service_port gets the port that an SRV record
// naming this host gives, 0 when none came. An address is waited on a little longer for it.
std::optional<TIpv4> QueryLocalName(std::string_view host, int timeout_ms,
                                    std::uint16_t* service_port);

}  // namespace zelkora::discovery
