// The Linux hint over fake settings files and fake firewall-cmd answers.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "frontend/linux_firewall_hint.h"

namespace zelkora {
namespace {

// Stands in for the machine: settings files and command answers come from maps, and commands are
// noted as they are asked for. LinuxFirewallHints reads the ufw files and asks firewall-cmd
// through the two functions from Readers, and returns one line for each active firewall that
// refuses incoming connections. A path or command that is not in the maps reads as a failure, so a
// test lists just what its system has.
struct FakeSystem {
  std::map<std::string, std::string> files;
  std::map<std::string, std::string> outputs;  // arguments joined by spaces
  std::vector<std::string> ran;

  // Both functions keep a pointer to this object, so it has to outlive them and stay where it is.
  TLinuxFirewallReaders Readers() {
    return {[this](const std::string& path) -> std::optional<std::string> {
              const auto found = files.find(path);
              if (found == files.end()) return std::nullopt;
              return found->second;
            },
            [this](const std::vector<std::string>& argv) -> std::optional<std::string> {
              std::string joined;
              for (const std::string& arg : argv)
                joined += (joined.empty() ? "" : " ") + arg;
              // Noted before the lookup, so a command without an answer is recorded too; the last
              // test depends on that.
              ran.push_back(joined);
              const auto found = outputs.find(joined);
              if (found == outputs.end()) return std::nullopt;
              return found->second;
            }};
  }
};

const std::string kUfwConf = "/etc/ufw/ufw.conf";
const std::string kUfwDefault = "/etc/default/ufw";
// The maps are keyed by the whole command joined with single spaces, so these strings must match
// the program path, the arguments and their order exactly.
const std::string kState = "/usr/bin/firewall-cmd --state";
const std::string kZone = "/usr/bin/firewall-cmd --get-default-zone";

std::string Target(const std::string& zone) {
  return "/usr/bin/firewall-cmd --permanent --zone=" + zone + " --get-target";
}

// When random is true the hint must open the whole range ports are drawn from, and the port member
// does not appear in it; otherwise it names that port alone.
struct HintCase {
  const char* name;
  std::map<std::string, std::string> files;
  std::map<std::string, std::string> outputs;
  std::int64_t port;
  bool random;
  std::vector<std::string> hints;
};

TEST(LinuxFirewallHint, NamesTheActiveFirewallAndTheCommand) {
  const std::string ufw_drop =
      "ufw is active and drops incoming connections; to let the board connect back: sudo ufw "
      "allow ";
  const std::string firewalld_public =
      "firewalld is running and its zone \"public\" refuses incoming connections; to let the "
      "board connect back: sudo firewall-cmd --zone=public --add-port=";
  // The comment line, the other settings and the quotes around the policy are there to be coped
  // with by the reader.
  const std::map<std::string, std::string> ufw_on = {
      {kUfwConf, "# comment\nENABLED=yes\nLOGLEVEL=low\n"},
      {kUfwDefault, "IPV6=yes\nDEFAULT_INPUT_POLICY=\"DROP\"\nDEFAULT_OUTPUT_POLICY=\"ACCEPT\"\n"}};
  // A target of default counts as refusing; the row for the trusted zone shows that ACCEPT gives
  // no hint.
  const std::map<std::string, std::string> firewalld_on = {
      {kState, "running\n"}, {kZone, "public\n"}, {Target("public"), "default\n"}};
  // The same range is written 10000:32766 for ufw and 10000-32766 for firewall-cmd, as each tool
  // expects. A setting that cannot be read gives no hint rather than a guess. The zone pub;lic has
  // a usable target and is still dropped, because its name would end up in a sudo command that the
  // user is told to run in a shell.
  const HintCase cases[] = {
      {"nothing installed", {}, {}, 23456, true, {}},
      {"ufw, random port", ufw_on, {}, 23456, true, {ufw_drop + "10000:32766/tcp"}},
      {"ufw, typed port", ufw_on, {}, 4000, false, {ufw_drop + "4000/tcp"}},
      {"ufw rejecting",
       {{kUfwConf, "ENABLED=yes\n"}, {kUfwDefault, "DEFAULT_INPUT_POLICY=\"REJECT\"\n"}},
       {},
       4000,
       false,
       {"ufw is active and rejects incoming connections; to let the board connect back: sudo ufw "
        "allow 4000/tcp"}},
      {"ufw installed, not enabled",
       {{kUfwConf, "ENABLED=no\n"}, {kUfwDefault, "DEFAULT_INPUT_POLICY=\"DROP\"\n"}},
       {},
       4000,
       false,
       {}},
      {"ufw accepting incoming",
       {{kUfwConf, "ENABLED=yes\n"}, {kUfwDefault, "DEFAULT_INPUT_POLICY=\"ACCEPT\"\n"}},
       {},
       4000,
       false,
       {}},
      {"ufw defaults unreadable", {{kUfwConf, "ENABLED=yes\n"}}, {}, 4000, false, {}},
      {"firewalld, random port",
       {},
       firewalld_on,
       23456,
       true,
       {firewalld_public + "10000-32766/tcp"}},
      {"firewalld, typed port", {}, firewalld_on, 4000, false, {firewalld_public + "4000/tcp"}},
      {"firewalld zone accepting",
       {},
       {{kState, "running\n"}, {kZone, "trusted\n"}, {Target("trusted"), "ACCEPT\n"}},
       4000,
       false,
       {}},
      {"firewalld not running",
       {},
       {{kZone, "public\n"}, {Target("public"), "default\n"}},
       4000,
       false,
       {}},
      {"firewalld zone name not plain",
       {},
       {{kState, "running\n"}, {kZone, "pub;lic\n"}, {Target("pub;lic"), "default\n"}},
       4000,
       false,
       {}},
      {"firewalld target unreadable",
       {},
       {{kState, "running\n"}, {kZone, "public\n"}},
       4000,
       false,
       {}},
  };
  for (const HintCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSystem system{c.files, c.outputs, {}};
    EXPECT_EQ(LinuxFirewallHints(system.Readers(), c.port, c.random), c.hints);
  }
}

TEST(LinuxFirewallHint, BothFirewallsActiveGiveBothLines) {
  FakeSystem system;
  // The policy stands without quotes here and must be read the same as the quoted form above.
  system.files = {{kUfwConf, "ENABLED=yes\n"}, {kUfwDefault, "DEFAULT_INPUT_POLICY=DROP\n"}};
  system.outputs = {{kState, "running\n"}, {kZone, "home\n"}, {Target("home"), "DROP\n"}};
  const std::vector<std::string> hints = LinuxFirewallHints(system.Readers(), 4000, false);
  // Guards the indexing below, which also fixes the order: ufw first, then firewalld.
  ASSERT_EQ(hints.size(), 2u);
  EXPECT_NE(hints[0].find("sudo ufw allow 4000/tcp"), std::string::npos);
  EXPECT_NE(hints[1].find("sudo firewall-cmd --zone=home --add-port=4000/tcp"), std::string::npos);
}

// Without firewalld running, its other questions are not asked.
TEST(LinuxFirewallHint, AsksFirewalldNothingMoreWhenItIsNotRunning) {
  FakeSystem system;
  // The returned hints are not looked at; what counts is the list of commands that were run.
  LinuxFirewallHints(system.Readers(), 4000, false);
  EXPECT_EQ(system.ran, std::vector<std::string>{kState});
}

}  // namespace
}  // namespace zelkora
