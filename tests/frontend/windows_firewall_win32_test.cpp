// The system's firewall interface itself: created and read without crashing wherever the
// program runs. Under Wine it is there but tells nothing, and nothing may be said then.
#include <gtest/gtest.h>

#include "frontend/firewall_follow_up.h"
#include "frontend/windows_firewall.h"
#include "support/under_wine.h"

namespace zelkora {
namespace {

TEST(WindowsFirewall, IsReadWithoutCrashing) {
  const std::unique_ptr<IFirewall> firewall = SystemFirewall();
  firewall->ActiveProfiles();
  firewall->ProfileState(kProfilePrivate);
  const std::optional<std::vector<TFirewallRule>> rules = firewall->Rules();
  const std::string program = ThisProgramPath();
  EXPECT_NE(program.find("windows_firewall"), std::string::npos) << program;
  const TFirewallVerdict verdict = CheckFirewall(*firewall, program, 23456);
  if (::zelkora::testing::RunningUnderWine()) {
    EXPECT_EQ(verdict.kind, TFirewallVerdictKind::Unknown);
  } else {
    EXPECT_TRUE(rules && !rules->empty());  // a real system has rules of its own
  }
}

TEST(WindowsFirewall, TheFollowUpSaysNothingWhereTheSystemTellsNothing) {
  TFlashOutcome outcome;
  outcome.result = TFlashResult::Failed;
  outcome.failure = TFlashFailure::NoDeviceConnection;
  outcome.local_port = 23456;
  for (const TFirewallFrontEnd front_end :
       {TFirewallFrontEnd::Window, TFirewallFrontEnd::CommandLine}) {
    const TFirewallFollowUp follow_up = FirewallFollowUp(outcome, true, front_end);
    if (::zelkora::testing::RunningUnderWine()) {
      EXPECT_TRUE(follow_up.lines.empty());
      EXPECT_FALSE(follow_up.offer_allow_rule);
    }
  }
  outcome.failure = TFlashFailure::Other;
  EXPECT_TRUE(FirewallFollowUp(outcome, true, TFirewallFrontEnd::Window).lines.empty());
}

}  // namespace
}  // namespace zelkora
