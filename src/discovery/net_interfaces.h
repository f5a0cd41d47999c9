#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "discovery/dns_message.h"

namespace zelkora::discovery {

// One IPv4 address of a network interface; an interface with several addresses comes once
// for each.
struct TNetInterface {
  std::string name;  // "eth0", "lo"; on Windows the adapter's friendly name ("Ethernet")
  std::uint32_t index = 0;
  TIpv4 address{};
  TIpv4 netmask{};
  bool up = false;
  bool multicast = false;
  bool loopback = false;
};

// The IPv4 addresses of this machine's interfaces, as the system lists them.
std::vector<TNetInterface> ListInterfaces();

// The variable that names the interfaces discovery uses, as a comma list ("lo", "eth0,wlan0").
inline constexpr const char* kInterfacesVariable = "ZELKORA_FLASH_MDNS_INTERFACES";

// The interfaces to browse on, one address each: those named (that are up), else those named
// by kInterfacesVariable, else every interface that is up and has multicast.
std::vector<TNetInterface> ChooseInterfaces(const std::vector<std::string>& names,
                                            const std::vector<TNetInterface>& all);
std::vector<TNetInterface> ChooseInterfaces(const std::vector<std::string>& names);
// The names ChooseInterfaces looks for: `names`, else those of kInterfacesVariable; empty
// when it takes every interface that is up and has multicast.
std::vector<std::string> WantedInterfaces(const std::vector<std::string>& names);

// The interface whose network holds `address`; none when no interface's does.
std::optional<TNetInterface> InterfaceHolding(const TIpv4& address,
                                              const std::vector<TNetInterface>& all);

// A dotted IPv4 text, and back.
std::optional<TIpv4> Ipv4FromText(const std::string& text);
std::string Ipv4Text(const TIpv4& address);

}  // namespace zelkora::discovery
