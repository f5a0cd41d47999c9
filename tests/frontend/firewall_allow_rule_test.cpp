// The command that adds the allow rule: the program's path quoted, nothing a quote could
// break out of.
#include <gtest/gtest.h>

#include "frontend/firewall_allow_rule.h"

namespace zelkora {
namespace {

// Checks the netsh command line and its argument part as whole strings, so a change to a word,
// quote or space shows, and then which paths are refused and how the file name is cut from a path.
TEST(FirewallAllowRule, CommandQuotesTheProgramsPath) {
  EXPECT_EQ(AllowRuleCommand("C:\\Program Files\\Zelkora Flash\\zelkora-flash-cli.exe"),
            "netsh advfirewall firewall add rule name=\"Zelkora ESP8266 Flash\" dir=in "
            "action=allow program=\"C:\\Program Files\\Zelkora Flash\\zelkora-flash-cli.exe\" "
            "protocol=TCP profile=private,domain enable=yes");
  EXPECT_EQ(AllowRuleArguments("\\\\server\\tools\\zelkora-flash.exe"),
            "advfirewall firewall add rule name=\"Zelkora ESP8266 Flash\" dir=in action=allow "
            "program=\"\\\\server\\tools\\zelkora-flash.exe\" protocol=TCP "
            "profile=private,domain enable=yes");
}

TEST(FirewallAllowRule, PathsThatCannotStandQuotedGiveNoCommand) {
  // Refused are paths that are empty, lack a full drive or server root, end in a backslash, or
  // hold a quote or line break; a quote would close the program value early and let dir=out
  // through as an argument of its own.
  for (const char* path : {"", "zelkora-flash.exe", "C:zelkora-flash.exe", "C:\\tools\\",
                           "C:\\a\" dir=out \"b.exe", "C:\\a\nb.exe", "/usr/bin/zelkora-flash"}) {
    EXPECT_FALSE(AllowRuleCommand(path)) << path;
  }
}

TEST(FirewallAllowRule, ProgramFileName) {
  EXPECT_EQ(ProgramFileName("C:\\Program Files\\Zelkora Flash\\zelkora-flash.exe"),
            "zelkora-flash.exe");
  EXPECT_EQ(ProgramFileName("zelkora-flash.exe"), "zelkora-flash.exe");
}

}  // namespace
}  // namespace zelkora
