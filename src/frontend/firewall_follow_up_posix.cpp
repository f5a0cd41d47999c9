/*
 * Turns the Linux firewall hints into stamped log lines when no device connected back. Both front
 * ends get the same lines, and offer_allow_rule stays false here.
 */
#include "frontend/firewall_follow_up.h"
#include "frontend/linux_firewall_hint.h"
#include "frontend/log_line.h"

namespace zelkora {

TFirewallFollowUp FirewallFollowUp(const TFlashOutcome& outcome, bool random_local_port,
                                   TFirewallFrontEnd /*front_end*/) {
  TFirewallFollowUp follow_up;
  if (outcome.failure != TFlashFailure::NoDeviceConnection) return follow_up;
  for (const std::string& hint :
       LinuxFirewallHints(TLinuxFirewallReaders::Real(), outcome.local_port, random_local_port)) {
    follow_up.lines.push_back(StampedLogLine(hint));
  }
  return follow_up;
}

}  // namespace zelkora
