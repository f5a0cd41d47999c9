#include <fstream>
#include <iterator>

#include "frontend/command_output.h"
#include "frontend/linux_firewall_hint.h"

namespace zelkora {

namespace {

// firewall-cmd asks its daemon over D-Bus; a daemon that hangs must not hold the tool.
constexpr int kCommandTimeoutMs = 2000;
constexpr std::size_t kMaxSettingsFile = 64 * 1024;

std::optional<std::string> ReadSettingsFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string contents(kMaxSettingsFile, '\0');
  in.read(contents.data(), static_cast<std::streamsize>(contents.size()));
  if (in.bad()) return {};
  contents.resize(static_cast<std::size_t>(in.gcount()));
  return contents;
}

}  // namespace

TLinuxFirewallReaders TLinuxFirewallReaders::Real() {
  return {ReadSettingsFile, [](const std::vector<std::string>& argv) {
            return CommandOutput(argv, kCommandTimeoutMs);
          }};
}

}  // namespace zelkora
