#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>

#include "flash/flash_outcome.h"

namespace zelkora::win32 {

// Button ids of the offer, by which a program can find them.
inline constexpr int kAllowRuleButton = 1001;
inline constexpr int kNotNowButton = 1002;

inline constexpr wchar_t kFirewallOfferTitle[] = L"Windows Firewall";

enum class TFirewallOfferAnswer { Allow, NotNow };

// The modal offer to add the inbound allow rule for this program; Escape and the close box are
// "Not now".
TFirewallOfferAnswer AskToAllowThroughFirewall(HWND owner, std::wstring_view program_name);

// Runs netsh by its full system path with the "runas" verb (the system's consent prompt
// appears), adding the inbound allow rule for this program, TCP, Private and Domain networks;
// never through a shell. Gives the message for the log.
std::string AddAllowRuleElevated(HWND owner);

// After a run: logs the firewall's part in a device that never connected back and, where an
// allow rule would help, offers to add it.
void FollowUpOnFirewall(HWND owner, const TFlashOutcome& outcome, bool random_local_port,
                        const std::function<void(std::string_view line)>& log);

}  // namespace zelkora::win32
