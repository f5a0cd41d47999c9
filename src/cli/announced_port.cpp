#include "cli/announced_port.h"

#include <cstdint>

#include "discovery/dns_name.h"
#include "discovery/local_name.h"
#include "discovery/net_interfaces.h"
#include "flash/device_text.h"

namespace zelkora::cli {

namespace {

// As long as the run's own multicast DNS question waits before it asks the system's resolver.
constexpr int kLookupMs = 1000;

}  // namespace

AnnouncedPort AskAnnouncedPort(const CliOptions& options, const std::string& address) {
  AnnouncedPort found;
  if (options.port_given || options.found_ports.contains(address) ||
      !discovery::IsLocalName(address)) {
    return found;
  }
  found.asked = true;
  std::uint16_t port = 0;
  const auto answer = discovery::QueryLocalName(address, kLookupMs, &port);
  if (!answer) return found;
  found.answered = true;
  found.address = discovery::Ipv4Text(*answer);
  if (port != 0) found.port = std::to_string(port);
  return found;
}

std::string AnnouncedPortTrace(const std::string& name, const AnnouncedPort& found,
                               const CliOptions& options) {
  if (!found.asked) return {};
  const std::string shown = "mDNS: " + EscapedText(name);
  if (!found.answered) return shown + ": no board answered";
  if (found.port.empty()) {
    return shown + " is " + found.address + ", which announced no update service: port " +
           options.port;
  }
  return shown + " is " + found.address + ", its update service at port " + found.port;
}

std::string NoBoardAnswered(const std::string& name) {
  return " (no board answered for " + EscapedText(name) + ")";
}

}  // namespace zelkora::cli
