#pragma once

#include <string>
#include <vector>

#include "flash/flash_outcome.h"

namespace zelkora {

enum class TFirewallFrontEnd {
  Window,       // may offer to add the allow rule
  CommandLine,  // names the command that adds it instead
};

struct TFirewallFollowUp {
  std::vector<std::string> lines;  // time-stamped log lines, in their order
  bool offer_allow_rule = false;   // the window offers to add the allow rule (Windows only)
};

// What a front end adds after a run whose device never connected back: the firewall's part in
// it, where the system tells. Nothing for every other outcome, or where nothing is known.
TFirewallFollowUp FirewallFollowUp(const TFlashOutcome& outcome, bool random_local_port,
                                   TFirewallFrontEnd front_end);

}  // namespace zelkora
