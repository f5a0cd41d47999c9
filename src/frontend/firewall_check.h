#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelkora {

// The network profiles of the Windows firewall, as bits of a set (the system's own values).
enum TFirewallProfile : unsigned {
  kProfileDomain = 1,
  kProfilePrivate = 2,
  kProfilePublic = 4,
};

struct TFirewallProfileState {
  bool enabled = true;
  bool block_all_inbound = false;  // "block all incoming connections", allow rules included
  bool default_inbound_allow = false;
};

enum class TFirewallProtocol { Tcp, Udp, Any, Other };

struct TFirewallRule {
  std::string name;
  std::string program;      // the program's full path; empty for every program
  std::string local_ports;  // "80,10000-32766", "*" or empty for every port, or keywords
  TFirewallProtocol protocol = TFirewallProtocol::Any;
  bool inbound = true;
  bool allow = true;
  bool enabled = true;
  unsigned profiles = kProfileDomain | kProfilePrivate | kProfilePublic;
};

// What the system's firewall tells, without administrator rights. nullopt: the call failed.
class IFirewall {
 public:
  virtual ~IFirewall() = default;
  virtual std::optional<unsigned> ActiveProfiles() = 0;
  virtual std::optional<TFirewallProfileState> ProfileState(TFirewallProfile profile) = 0;
  virtual std::optional<std::vector<TFirewallRule>> Rules() = 0;
};

enum class TFirewallVerdictKind {
  Unknown,  // a call failed, or nothing is known about any profile
  Off,      // the firewall is off on every active profile
  Allowed,  // an allow rule (or an allowing default) lets the connection in
  NoRule,   // nothing allows it: the system drops it silently once its prompt is dismissed
  Blocked,  // a block rule, or "block all incoming connections"
};

struct TFirewallVerdict {
  TFirewallVerdictKind kind = TFirewallVerdictKind::Unknown;
  unsigned profiles = 0;   // the active profiles that gave this verdict
  std::string block_rule;  // Blocked by a rule: that rule's name
};

// Whether an inbound TCP connection to the program (its full path) on the local port would
// pass on the active profiles. With several active profiles the worst of them counts, since
// the one the board's network is on is not known.
TFirewallVerdict CheckFirewall(IFirewall& firewall, std::string_view program_path,
                               std::int64_t local_port);

// What the log says about a verdict, and whether adding an allow rule would help.
struct TFirewallAdvice {
  std::optional<std::string> line;  // none where there is nothing useful to say
  bool offer_allow_rule = false;
};

TFirewallAdvice AdviseOnFirewall(const TFirewallVerdict& verdict, std::string_view program_name);

// Whether a rule's local ports ("80,443", "10000-32766", "*", keywords) include the port.
bool LocalPortsInclude(std::string_view local_ports, std::int64_t port);

}  // namespace zelkora
