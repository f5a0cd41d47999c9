#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zelkora {

// The name of the inbound allow rule the tool and its installer add.
inline constexpr std::string_view kAllowRuleName = "Zelkora ESP8266 Flash";

// netsh's arguments that add an inbound allow rule for the program (its full path): TCP,
// Private and Domain networks. nullopt for a path that cannot stand quoted on netsh's command
// line (not absolute, a quote or a control character in it).
std::optional<std::string> AllowRuleArguments(std::string_view program_path);

// The whole command for the user to run: "netsh " and the arguments.
std::optional<std::string> AllowRuleCommand(std::string_view program_path);

// The file name at the end of a Windows path.
std::string_view ProgramFileName(std::string_view program_path);

}  // namespace zelkora
