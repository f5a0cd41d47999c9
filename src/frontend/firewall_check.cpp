/*
 * Works out whether the Windows firewall lets an inbound TCP connection reach the program, and
 * puts the answer into words. CheckFirewall asks the IFirewall for the active profiles, has
 * CheckProfile judge them one by one against the rules, and merges the results into the worst
 * verdict. RuleApplies and LocalPortsInclude decide which rules count. AdviseOnFirewall then turns
 * the verdict into a log line and says whether an allow rule would help.
 */
#include "frontend/firewall_check.h"

#include <charconv>

namespace zelkora {

namespace {

constexpr TFirewallProfile kProfiles[] = {kProfileDomain, kProfilePrivate, kProfilePublic};

char FoldAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Windows paths compare without regard to case.
bool SamePath(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ')
    text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ')
    text.remove_suffix(1);
  return text;
}

// Takes the whole text or nothing: " 443 " gives 443, while "80x" and an empty text give no value.
std::optional<std::int64_t> Number(std::string_view text) {
  text = Trimmed(text);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return {};
  return value;
}

bool RuleApplies(const TFirewallRule& rule, TFirewallProfile profile, std::string_view program,
                 std::int64_t port) {
  if (!rule.enabled || !rule.inbound || (rule.profiles & profile) == 0) return false;
  if (rule.protocol != TFirewallProtocol::Tcp && rule.protocol != TFirewallProtocol::Any) {
    return false;
  }
  // An empty program or port list in a rule is no restriction, so such a rule can match this
  // program too.
  if (!rule.program.empty() && !SamePath(rule.program, program)) return false;
  return LocalPortsInclude(rule.local_ports, port);
}

struct TProfileVerdict {
  TFirewallVerdictKind kind = TFirewallVerdictKind::Unknown;
  std::string block_rule;
};

TProfileVerdict CheckProfile(const TFirewallProfileState& state,
                             const std::vector<TFirewallRule>& rules, TFirewallProfile profile,
                             std::string_view program, std::int64_t port) {
  if (!state.enabled) return {TFirewallVerdictKind::Off, {}};
  if (state.block_all_inbound) return {TFirewallVerdictKind::Blocked, {}};
  // The profile's default is only the starting point. One matching allow rule lifts it, but the
  // loop must run on, since a block rule further down still overrides it.
  bool allowed = state.default_inbound_allow;
  // A block rule wins over every allow rule, as in the system's own order.
  for (const TFirewallRule& rule : rules) {
    if (!RuleApplies(rule, profile, program, port)) continue;
    if (!rule.allow) return {TFirewallVerdictKind::Blocked, rule.name};
    allowed = true;
  }
  return {allowed ? TFirewallVerdictKind::Allowed : TFirewallVerdictKind::NoRule, {}};
}

std::string ProfileNames(unsigned profiles) {
  std::vector<std::string_view> names;
  if (profiles & kProfileDomain) names.push_back("Domain");
  if (profiles & kProfilePrivate) names.push_back("Private");
  if (profiles & kProfilePublic) names.push_back("Public");
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The last name is joined with "and", earlier ones with commas: all three bits give "Domain,
    // Private and Public".
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text.append(names[i]);
  }
  return text;
}

}  // namespace

// Tries the comma-separated items in turn until one holds the port. For port 12000 in
// "80,10000-32766", the item 80 becomes the range 80 to 80 and fails, then 10000 <= 12000 <= 32766
// succeeds.
bool LocalPortsInclude(std::string_view local_ports, std::int64_t port) {
  local_ports = Trimmed(local_ports);
  if (local_ports.empty() || local_ports == "*") return true;
  while (!local_ports.empty()) {
    const std::size_t comma = local_ports.find(',');
    const std::string_view item = local_ports.substr(0, comma);
    local_ports =
        comma == std::string_view::npos ? std::string_view() : local_ports.substr(comma + 1);
    const std::size_t dash = item.find('-');
    // Keywords ("RPC", "Teredo", ...) name ports of the system's own services: never ours.
    const std::optional<std::int64_t> low = Number(item.substr(0, dash));
    const std::optional<std::int64_t> high =
        dash == std::string_view::npos ? low : Number(item.substr(dash + 1));
    if (low && high && *low <= port && port <= *high) return true;
  }
  return false;
}

TFirewallVerdict CheckFirewall(IFirewall& firewall, std::string_view program_path,
                               std::int64_t local_port) {
  TFirewallVerdict verdict;
  const std::optional<unsigned> active = firewall.ActiveProfiles();
  // With none of the known profiles active there is nothing to judge, and the verdict stays
  // Unknown.
  if (!active || (*active & (kProfileDomain | kProfilePrivate | kProfilePublic)) == 0) {
    return verdict;
  }
  std::optional<std::vector<TFirewallRule>> rules;
  for (const TFirewallProfile profile : kProfiles) {
    if ((*active & profile) == 0) continue;
    const std::optional<TFirewallProfileState> state = firewall.ProfileState(profile);
    // One profile that cannot be read makes the whole verdict Unknown, even if an earlier one was
    // already judged: the unread one might be the worst.
    if (!state) return {};
    // The rules are fetched at most once, and not at all while the firewall is off on the profiles
    // in use.
    if (state->enabled && !rules) {
      rules = firewall.Rules();
      // A real system always has rules of its own: an empty list is an interface that is not
      // really there.
      if (!rules || rules->empty()) return {};
    }
    // The empty list is passed only for a profile that is off, where CheckProfile returns before
    // it looks at rules.
    const TProfileVerdict found = CheckProfile(
        *state, rules ? *rules : std::vector<TFirewallRule>{}, profile, program_path, local_port);
    // Relies on the verdict kinds being declared from mildest to worst. Private (2) Allowed and
    // Public (4) NoRule give NoRule with profiles 4; both NoRule give 2 | 4 = 6.
    if (verdict.profiles == 0 || found.kind > verdict.kind) {
      verdict = {found.kind, static_cast<unsigned>(profile), found.block_rule};
    } else if (found.kind == verdict.kind) {
      verdict.profiles |= profile;
      // Profiles can be blocked for different reasons; the first rule name found is kept, so a
      // profile that blocks everything does not hide it.
      if (verdict.block_rule.empty()) verdict.block_rule = found.block_rule;
    }
  }
  return verdict;
}

// Words a verdict for the log. Only NoRule and Blocked yield a line; the other kinds return empty
// advice, with no offer.
TFirewallAdvice AdviseOnFirewall(const TFirewallVerdict& verdict, std::string_view program_name) {
  TFirewallAdvice advice;
  const bool no_rule = verdict.kind == TFirewallVerdictKind::NoRule;
  if (!no_rule && verdict.kind != TFirewallVerdictKind::Blocked) return advice;

  std::string line = "Windows Firewall blocks incoming connections to ";
  line.append(program_name);
  line += " on ";
  line += ProfileNames(verdict.profiles);
  line += " networks";
  if (no_rule) {
    line += " (no rule allows them)";
  } else if (!verdict.block_rule.empty()) {
    line += " (rule \"" + verdict.block_rule + "\")";
  } else {
    line += " (all incoming connections are blocked)";
  }
  line += "; the board cannot connect back.";
  // Tested first, so a verdict on Private and Public together gets this advice and no offer of a
  // rule.
  if (verdict.profiles & kProfilePublic) {
    // Rules for Private and Domain networks would not help there.
    line += " Boards are normally on a Private network: mark this network Private.";
  } else if (no_rule) {
    advice.offer_allow_rule = true;
  } else if (!verdict.block_rule.empty()) {
    // An allow rule would not help: the block rule wins.
    line += " Remove or disable that rule in the firewall's settings.";
  } else {
    line += " Turn off \"Block all incoming connections\" in the firewall's settings.";
  }
  advice.line = std::move(line);
  return advice;
}

}  // namespace zelkora
