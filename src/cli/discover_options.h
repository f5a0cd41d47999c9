#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zelkora::cli {

// zelkora-flash-cli --discover [--timeout SECONDS] [--json]
struct DiscoverOptions {
  int timeout_seconds = 3;
  bool json = false;
};

struct CliParse;

// The value of --timeout: whole seconds from 1 to 3600; none otherwise.
std::optional<int> TimeoutSeconds(std::string_view text);
// The usage error for a value that is not, the value escaped.
std::string NotTimeoutSeconds(std::string_view text);

// True when "--discover" comes before any "--": the arguments then follow its own rules.
bool AsksForDiscovery(std::span<const std::string> args);
// As ParseCommandLine, for a command line that asks for discovery.
CliParse ParseDiscoverCommandLine(std::span<const std::string> args);

}  // namespace zelkora::cli
