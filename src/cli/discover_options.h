#pragma once

#include <span>
#include <string>

namespace zelkora::cli {

// zelkora-flash-cli --discover [--timeout SECONDS] [--json]
struct DiscoverOptions {
  int timeout_seconds = 3;
  bool json = false;
};

struct CliParse;

// True when "--discover" comes before any "--": the arguments then follow its own rules.
bool AsksForDiscovery(std::span<const std::string> args);
// As ParseCommandLine, for a command line that asks for discovery.
CliParse ParseDiscoverCommandLine(std::span<const std::string> args);

}  // namespace zelkora::cli
