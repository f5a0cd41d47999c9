#include "discovery/net_interfaces.h"

#include <cstdlib>

namespace zelkora::discovery {
namespace {

// The terminator is handled like a last comma, so the final name needs no code of its own. " eth0,
// ,wlan0" gives "eth0" and "wlan0": outer spaces and blank pieces go, while spaces inside a name
// stay, as adapter names can contain them.
std::vector<std::string> CommaList(const char* text) {
  std::vector<std::string> names;
  if (text == nullptr) return names;
  std::string current;
  for (const char* c = text;; ++c) {
    if (*c == ',' || *c == '\0') {
      const auto first = current.find_first_not_of(' ');
      if (first != std::string::npos)
        names.push_back(current.substr(first, current.find_last_not_of(' ') - first + 1));
      current.clear();
      if (*c == '\0') return names;
    } else {
      current.push_back(*c);
    }
  }
}

bool Named(const std::vector<std::string>& names, const std::string& name) {
  for (const std::string& n : names) {
    if (n == name) return true;
  }
  return false;
}

bool Taken(const std::vector<net::TNetInterface>& chosen, const net::TNetInterface& candidate) {
  for (const net::TNetInterface& c : chosen) {
    if (c.name == candidate.name) return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> WantedInterfaces(const std::vector<std::string>& names) {
  return names.empty() ? CommaList(std::getenv(kInterfacesVariable)) : names;
}

std::vector<net::TNetInterface> ChooseInterfaces(const std::vector<std::string>& names,
                                                 const std::vector<net::TNetInterface>& all) {
  const std::vector<std::string> wanted = WantedInterfaces(names);
  std::vector<net::TNetInterface> chosen;
  for (const net::TNetInterface& candidate : all) {
    const bool fits = wanted.empty() ? candidate.up && candidate.multicast
                                     : candidate.up && Named(wanted, candidate.name);
    if (fits && !Taken(chosen, candidate)) chosen.push_back(candidate);
  }
  return chosen;
}

std::vector<net::TNetInterface> ChooseInterfaces(const std::vector<std::string>& names) {
  return ChooseInterfaces(names, net::ListInterfaces());
}

std::optional<net::TNetInterface> InterfaceHolding(const TIpv4& address,
                                                   const std::vector<net::TNetInterface>& all) {
  for (const net::TNetInterface& candidate : all) {
    bool holds = true;
    for (std::size_t i = 0; i < address.size(); ++i) {
      if ((address[i] & candidate.netmask[i]) != (candidate.address[i] & candidate.netmask[i]))
        holds = false;
    }
    if (holds) return candidate;
  }
  return std::nullopt;
}

// The added "." closes the last part like the others. A value of -1 means no digit has been seen
// yet, so "1..2.3" and a trailing dot are refused; a fifth part is refused by the size test, and
// too few by the count at the end.
std::optional<TIpv4> Ipv4FromText(const std::string& text) {
  TIpv4 address{};
  std::size_t part = 0;
  int value = -1;
  for (const char c : text + ".") {
    if (c >= '0' && c <= '9') {
      value = (value < 0 ? 0 : value * 10) + (c - '0');
      // Tested after each digit, so a long run of digits stops at once and value cannot overflow.
      if (value > 255) return std::nullopt;
    } else if (c == '.' && value >= 0 && part < address.size()) {
      address[part++] = static_cast<std::uint8_t>(value);
      value = -1;
    } else {
      return std::nullopt;
    }
  }
  if (part != address.size()) return std::nullopt;
  return address;
}

std::string Ipv4Text(const TIpv4& address) {
  std::string text;
  for (std::size_t i = 0; i < address.size(); ++i) {
    if (i > 0) text.push_back('.');
    text += std::to_string(address[i]);
  }
  return text;
}

}  // namespace zelkora::discovery
