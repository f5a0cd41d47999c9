/*
 * Explains a missing device connection by the state of the Windows firewall. The program's own
 * path is checked against the rules, the verdict becomes advice, and the advice becomes a log line
 * plus either an offer or a command to run.
 */
#include "frontend/firewall_allow_rule.h"
#include "frontend/firewall_follow_up.h"
#include "frontend/log_line.h"
#include "frontend/windows_firewall.h"

namespace zelkora {

TFirewallFollowUp FirewallFollowUp(const TFlashOutcome& outcome, bool /*random_local_port*/,
                                   TFirewallFrontEnd front_end) {
  TFirewallFollowUp follow_up;
  if (outcome.failure != TFlashFailure::NoDeviceConnection) return follow_up;
  const std::string program = ThisProgramPath();
  if (program.empty()) return follow_up;
  const TFirewallVerdict verdict = CheckFirewall(*SystemFirewall(), program, outcome.local_port);
  const TFirewallAdvice advice = AdviseOnFirewall(verdict, ProgramFileName(program));
  if (!advice.line) return follow_up;
  follow_up.lines.push_back(StampedLogLine(*advice.line));
  const std::optional<std::string> command = AllowRuleCommand(program);
  // No command means the path could not be quoted for netsh, so the window makes no offer either;
  // the explanation above is logged all the same.
  if (!advice.offer_allow_rule || !command) return follow_up;
  if (front_end == TFirewallFrontEnd::Window) {
    follow_up.offer_allow_rule = true;
  } else {
    follow_up.lines.push_back(StampedLogLine("To allow it, run as administrator: " + *command));
  }
  return follow_up;
}

}  // namespace zelkora
