/*
 * Builds the netsh command line that lets the program through the firewall. AllowRuleArguments
 * checks the path and quotes it, and AllowRuleCommand puts the program name in front or passes the
 * refusal on.
 */
#include "frontend/firewall_allow_rule.h"

namespace zelkora {

namespace {

bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// "C:\..." or "\\server\share\...": netsh needs the program's full path.
bool IsAbsolute(std::string_view path) {
  if (path.size() >= 3 && IsLetter(path[0]) && path[1] == ':' && path[2] == '\\') return true;
  return path.size() >= 3 && path[0] == '\\' && path[1] == '\\';
}

}  // namespace

std::optional<std::string> AllowRuleArguments(std::string_view program_path) {
  // A trailing backslash names a folder, and it would escape the closing quote placed after it.
  if (!IsAbsolute(program_path) || program_path.back() == '\\') return {};
  for (const char c : program_path) {
    // The cast matters where char is signed: UTF-8 bytes from 0x80 up would otherwise be negative
    // and be refused as control characters.
    if (c == '"' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return {};
  }
  std::string arguments = "advfirewall firewall add rule name=\"";
  arguments.append(kAllowRuleName);
  arguments += "\" dir=in action=allow program=\"";
  arguments.append(program_path);
  arguments += "\" protocol=TCP profile=private,domain enable=yes";
  return arguments;
}

std::optional<std::string> AllowRuleCommand(std::string_view program_path) {
  std::optional<std::string> arguments = AllowRuleArguments(program_path);
  if (!arguments) return {};
  return "netsh " + *arguments;
}

std::string_view ProgramFileName(std::string_view program_path) {
  const std::size_t slash = program_path.find_last_of("\\/");
  return slash == std::string_view::npos ? program_path : program_path.substr(slash + 1);
}

}  // namespace zelkora
