#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "discovery/dns_message.h"
#include "net/net_platform.h"

namespace zelkora::discovery {

// The variable that names the interfaces discovery uses, as a comma list ("lo", "eth0,wlan0").
inline constexpr const char* kInterfacesVariable = "ZELKORA_FLASH_MDNS_INTERFACES";

// The interfaces to browse on, one address each: those named (that are up), else those named
// by kInterfacesVariable, else every interface that is up and has multicast.
std::vector<net::TNetInterface> ChooseInterfaces(const std::vector<std::string>& names,
                                                 const std::vector<net::TNetInterface>& all);
std::vector<net::TNetInterface> ChooseInterfaces(const std::vector<std::string>& names);
// The names ChooseInterfaces looks for: `names`, else those of kInterfacesVariable; empty
// when it takes every interface that is up and has multicast.
std::vector<std::string> WantedInterfaces(const std::vector<std::string>& names);

// The interface whose network holds `address`; none when no interface's does.
std::optional<net::TNetInterface> InterfaceHolding(const TIpv4& address,
                                                   const std::vector<net::TNetInterface>& all);

// A dotted IPv4 text, and back.
std::optional<TIpv4> Ipv4FromText(const std::string& text);
std::string Ipv4Text(const TIpv4& address);

}  // namespace zelkora::discovery
