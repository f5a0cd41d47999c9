#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "discovery/dns_message.h"

namespace zelkora::discovery {

// "host.local" or "host.local." as labels; none for an empty label, a label longer than 63
// bytes or a name longer than 253 characters.
std::optional<TDnsName> DnsNameFromText(std::string_view text);

// The labels joined with dots, without the root's final dot.
std::string DnsNameText(const TDnsName& name);

// Names compare without regard to the case of ASCII letters.
bool SameDnsName(const TDnsName& a, const TDnsName& b);
// The name in lower case, as a key that SameDnsName names share.
std::string DnsNameKey(const TDnsName& name);

// True for a host name in the ".local" domain that multicast DNS answers ("board.local").
bool IsLocalName(std::string_view host);

}  // namespace zelkora::discovery
