// The firewall's verdict over a fake interface, and what the log says about it.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "frontend/firewall_check.h"

namespace zelkora {
namespace {

// Runs the firewall check against a fake interface whose profiles, profile states and rules are
// plain data. CheckFirewall turns these into a verdict: a kind, the profiles it holds for and the
// name of a blocking rule. AdviseOnFirewall then turns a verdict into a log line and a yes or no
// on offering an allow rule. The tables test the two steps apart, and the failing-call test runs
// them one after the other.
constexpr const char* kProgram = "C:\\Program Files\\Zelkora Flash\\zelkora-flash.exe";
// Chosen to fit the port rows below: it lies inside 10000-32766 and one below the start of
// 23457-23460.
constexpr std::int64_t kPort = 23456;
constexpr unsigned kAll = kProfileDomain | kProfilePrivate | kProfilePublic;

// An empty optional stands for a call that failed, which differs from a call that succeeds with
// nothing to tell, such as an empty rule list.
struct FakeFirewall final : IFirewall {
  std::optional<unsigned> active = kProfilePrivate;
  std::map<unsigned, std::optional<TFirewallProfileState>> states;  // missing: enabled
  std::optional<std::vector<TFirewallRule>> rules = std::vector<TFirewallRule>{};

  std::optional<unsigned> ActiveProfiles() override { return active; }
  std::optional<TFirewallProfileState> ProfileState(TFirewallProfile profile) override {
    // Three outcomes: a profile not in the map gives the default state, one stored as nullopt
    // gives a failed call, and any other gives its stored state.
    const auto found = states.find(profile);
    return found == states.end() ? TFirewallProfileState{} : found->second;
  }
  std::optional<std::vector<TFirewallRule>> Rules() override { return rules; }
};

// A rule of the system's own, for another program, as every real list has.
TFirewallRule Unrelated() {
  TFirewallRule rule;
  rule.name = "Core Networking";
  rule.program = "C:\\Windows\\System32\\svchost.exe";
  return rule;
}

// The fields not set here keep their defaults, with which the rule applies to the port and profile
// under test; an empty program stands for all programs.
TFirewallRule ForProgram(bool allow, const std::string& program = kProgram) {
  TFirewallRule rule;
  rule.name = allow ? "allow it" : "block it";
  rule.program = program;
  rule.allow = allow;
  return rule;
}

// Works on its own copy of the rule. The change is a plain function pointer, so a lambda passed
// here cannot capture anything.
TFirewallRule With(TFirewallRule rule, void (*change)(TFirewallRule&)) {
  change(rule);
  return rule;
}

// The profiles member holds those the verdict is about, which can be fewer than the active ones.
// An empty block_rule beside Blocked means that a profile setting blocks, not a rule.
struct VerdictCase {
  const char* name;
  unsigned active;
  std::map<unsigned, std::optional<TFirewallProfileState>> states;
  std::vector<TFirewallRule> rules;
  TFirewallVerdictKind kind;
  unsigned profiles;
  std::string block_rule;
};

TEST(FirewallCheck, VerdictFollowsProfilesAndRules) {
  // The three flags are, in order, firewall on, all incoming blocked, and incoming allowed by
  // default, as the rows using these states show.
  const TFirewallProfileState off{false, false, false};
  const TFirewallProfileState shields_up{true, true, false};
  const TFirewallProfileState open_default{true, false, true};
  using K = TFirewallVerdictKind;
  // Where active profiles differ, the worst one decides and is the one named. With Private and
  // Public active and an allow rule for Private alone, Private would be Allowed and Public NoRule,
  // so the result is NoRule for Public. Blocked in turn outranks NoRule, as the dismissed prompt
  // row shows, and equal verdicts join their profiles into one mask.
  const VerdictCase cases[] = {
      {"off on the active profile",
       kProfilePrivate,
       {{kProfilePrivate, off}},
       {},
       K::Off,
       kProfilePrivate,
       ""},
      {"off on an inactive profile only",
       kProfilePrivate,
       {{kProfilePublic, off}},
       {},
       K::NoRule,
       kProfilePrivate,
       ""},
      {"allow rule for the program",
       kProfilePrivate,
       {},
       {ForProgram(true)},
       K::Allowed,
       kProfilePrivate,
       ""},
      {"path compared without case",
       kProfilePrivate,
       {},
       {ForProgram(true, "c:\\PROGRAM FILES\\zelkora flash\\ZELKORA-FLASH.EXE")},
       K::Allowed,
       kProfilePrivate,
       ""},
      {"allow rule for another program",
       kProfilePrivate,
       {},
       {ForProgram(true, "C:\\Tools\\other.exe")},
       K::NoRule,
       kProfilePrivate,
       ""},
      {"allow rule for every program",
       kProfilePrivate,
       {},
       {ForProgram(true, "")},
       K::Allowed,
       kProfilePrivate,
       ""},
      {"block wins over allow",
       kProfilePrivate,
       {},
       {ForProgram(true), ForProgram(false)},
       K::Blocked,
       kProfilePrivate,
       "block it"},
      {"block for another program",
       kProfilePrivate,
       {},
       {ForProgram(true), ForProgram(false, "C:\\Tools\\other.exe")},
       K::Allowed,
       kProfilePrivate,
       ""},
      {"disabled allow rule",
       kProfilePrivate,
       {},
       {With(ForProgram(true), [](TFirewallRule& r) { r.enabled = false; })},
       K::NoRule,
       kProfilePrivate,
       ""},
      {"disabled block rule",
       kProfilePrivate,
       {},
       {ForProgram(true), With(ForProgram(false), [](TFirewallRule& r) { r.enabled = false; })},
       K::Allowed,
       kProfilePrivate,
       ""},
      {"outbound allow rule",
       kProfilePrivate,
       {},
       {With(ForProgram(true), [](TFirewallRule& r) { r.inbound = false; })},
       K::NoRule,
       kProfilePrivate,
       ""},
      {"UDP allow rule",
       kProfilePrivate,
       {},
       {With(ForProgram(true), [](TFirewallRule& r) { r.protocol = TFirewallProtocol::Udp; })},
       K::NoRule,
       kProfilePrivate,
       ""},
      {"allow rule for other profiles",
       kProfilePrivate,
       {},
       {With(ForProgram(true), [](TFirewallRule& r) { r.profiles = kProfilePublic; })},
       K::NoRule,
       kProfilePrivate,
       ""},
      {"port rule takes in the port",
       kProfilePrivate,
       {},
       {With(ForProgram(true, ""), [](TFirewallRule& r) { r.local_ports = "80,10000-32766"; })},
       K::Allowed,
       kProfilePrivate,
       ""},
      {"port rule for other ports",
       kProfilePrivate,
       {},
       {With(ForProgram(true, ""), [](TFirewallRule& r) { r.local_ports = "80,23457-23460"; })},
       K::NoRule,
       kProfilePrivate,
       ""},
      {"program rule with other ports",
       kProfilePrivate,
       {},
       {With(ForProgram(true), [](TFirewallRule& r) { r.local_ports = "8266"; })},
       K::NoRule,
       kProfilePrivate,
       ""},
      {"block all incoming beats allow",
       kProfilePrivate,
       {{kProfilePrivate, shields_up}},
       {ForProgram(true)},
       K::Blocked,
       kProfilePrivate,
       ""},
      {"inbound allowed by default",
       kProfilePrivate,
       {{kProfilePrivate, open_default}},
       {},
       K::Allowed,
       kProfilePrivate,
       ""},
      {"the worst of two active profiles",
       kProfilePrivate | kProfilePublic,
       {},
       {With(ForProgram(true), [](TFirewallRule& r) { r.profiles = kProfilePrivate; })},
       K::NoRule,
       kProfilePublic,
       ""},
      {"dismissed prompt on Public",
       kProfilePrivate | kProfilePublic,
       {},
       {With(ForProgram(false), [](TFirewallRule& r) { r.profiles = kProfilePublic; })},
       K::Blocked,
       kProfilePublic,
       "block it"},
      {"the same verdict on two profiles",
       kProfileDomain | kProfilePrivate,
       {},
       {},
       K::NoRule,
       kProfileDomain | kProfilePrivate,
       ""},
      {"no active profile", 0, {}, {}, K::Unknown, 0, ""},
  };
  for (const VerdictCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFirewall firewall;
    firewall.active = c.active;
    firewall.states = c.states;
    firewall.rules = c.rules;
    // An empty rule list counts as a failed read and gives Unknown, so rows without rules of their
    // own need this entry to reach NoRule. It names another program and must not affect any
    // verdict.
    firewall.rules->insert(firewall.rules->begin(), Unrelated());
    const TFirewallVerdict verdict = CheckFirewall(firewall, kProgram, kPort);
    EXPECT_EQ(verdict.kind, c.kind);
    EXPECT_EQ(verdict.profiles, c.profiles);
    EXPECT_EQ(verdict.block_rule, c.block_rule);
  }
}

// Wine's interface: it is there, but its getters fail and its rule list is empty.
TEST(FirewallCheck, AnyFailingCallIsUnknown) {
  // A failed read of the active profiles is a different input from the mask 0 in the table above,
  // yet both have to end as Unknown.
  FakeFirewall no_profiles;
  no_profiles.active.reset();
  FakeFirewall failing_state;
  failing_state.states[kProfilePrivate] = std::nullopt;
  FakeFirewall failing_rules;
  failing_rules.rules.reset();
  FakeFirewall empty_rules;  // a list that succeeds but holds not even the system's rules
  FakeFirewall second_profile_fails;
  second_profile_fails.active = kAll;
  // The list is filled so that the unreadable Public state, and not an empty list, is what makes
  // this verdict Unknown. Domain and Private can be read, but one failing profile is enough.
  second_profile_fails.rules = {Unrelated()};
  second_profile_fails.states[kProfilePublic] = std::nullopt;
  for (FakeFirewall* firewall :
       {&no_profiles, &failing_state, &failing_rules, &empty_rules, &second_profile_fails}) {
    const TFirewallVerdict verdict = CheckFirewall(*firewall, kProgram, kPort);
    EXPECT_EQ(verdict.kind, TFirewallVerdictKind::Unknown);
    // Nothing may be logged when the state is not known, or the user would be told of a block that
    // may not exist.
    EXPECT_FALSE(AdviseOnFirewall(verdict, "zelkora-flash.exe").line);
  }
}

TEST(FirewallCheck, LocalPortsList) {
  // No port list at all means that the rule covers all ports, the same as the star below.
  EXPECT_TRUE(LocalPortsInclude("", 4000));
  EXPECT_TRUE(LocalPortsInclude("*", 4000));
  EXPECT_TRUE(LocalPortsInclude("4000", 4000));
  // Spaces around an entry are skipped, and 4000 lies between 3999 and 4001.
  EXPECT_TRUE(LocalPortsInclude("80, 3999-4001 ,443", 4000));
  // Entries are compared as numbers, not as text, so the leading 4000 in 40000 is no match.
  EXPECT_FALSE(LocalPortsInclude("40000", 4000));
  EXPECT_FALSE(LocalPortsInclude("4001-4010", 4000));
  // Words in the list name no number and match nothing, but they must not upset the parsing.
  EXPECT_FALSE(LocalPortsInclude("RPC,RPC-EPMap,Teredo", 4000));
  // A range without its upper end is not read as open-ended; it matches nothing.
  EXPECT_FALSE(LocalPortsInclude("4000-", 4000));
}

// An empty line means that nothing is logged. The offer is separate from it: several rows below
// give a line but no offer.
struct AdviceCase {
  TFirewallVerdict verdict;
  std::optional<std::string> line;
  bool offer;
};

TEST(FirewallAdvice, LineAndOfferFollowTheVerdict) {
  using K = TFirewallVerdictKind;
  const std::string head = "Windows Firewall blocks incoming connections to zelkora-flash.exe on ";
  const std::string tail = "; the board cannot connect back.";
  // Ends the line whenever Public is among the profiles, even with Domain and Private beside it,
  // and takes the place of the advice to remove a block rule. No offer is made then, as the rule
  // that AllowRuleCommand writes covers just private and domain.
  const std::string mark_private =
      " Boards are normally on a Private network: mark this network Private.";
  // The words in brackets give the cause: no rule, the blocking rule's name, or all incoming
  // blocked when a Blocked verdict carries no name. An offer appears just for NoRule without
  // Public, where adding a rule can help.
  const AdviceCase cases[] = {
      {{K::Unknown, 0, ""}, std::nullopt, false},
      {{K::Off, kProfilePrivate, ""}, std::nullopt, false},
      {{K::Allowed, kProfilePrivate, ""}, std::nullopt, false},
      {{K::NoRule, kProfilePrivate, ""},
       head + "Private networks (no rule allows them)" + tail,
       true},
      {{K::NoRule, kProfileDomain | kProfilePrivate, ""},
       head + "Domain and Private networks (no rule allows them)" + tail,
       true},
      {{K::NoRule, kProfilePublic, ""},
       head + "Public networks (no rule allows them)" + tail + mark_private,
       false},
      {{K::Blocked, kProfilePublic, "zelkora-flash.exe"},
       head + "Public networks (rule \"zelkora-flash.exe\")" + tail + mark_private,
       false},
      {{K::Blocked, kAll, "zelkora-flash.exe"},
       head + "Domain, Private and Public networks (rule \"zelkora-flash.exe\")" + tail +
           mark_private,
       false},
      // An allow rule would lose against the block rule: no offer.
      {{K::Blocked, kProfilePrivate, "zelkora-flash.exe"},
       head + "Private networks (rule \"zelkora-flash.exe\")" + tail +
           " Remove or disable that rule in the firewall's settings.",
       false},
      {{K::Blocked, kProfileDomain, ""},
       head + "Domain networks (all incoming connections are blocked)" + tail +
           " Turn off \"Block all incoming connections\" in the firewall's settings.",
       false},
  };
  for (const AdviceCase& c : cases) {
    const TFirewallAdvice advice = AdviseOnFirewall(c.verdict, "zelkora-flash.exe");
    EXPECT_EQ(advice.line, c.line);
    // The line may be empty, so the failure message needs a substitute text.
    EXPECT_EQ(advice.offer_allow_rule, c.offer) << c.line.value_or("(no line)");
  }
}

}  // namespace
}  // namespace zelkora
