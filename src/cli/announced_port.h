#pragma once

// A typed ".local" name goes to the port its board announces: the board is asked over
// multicast DNS before the run, unless --port names the port or a browse found the address.

#include <string>

#include "cli/cli_options.h"

namespace zelkora::cli {

struct AnnouncedPort {
  bool asked = false;     // the address is a ".local" name without a port of its own
  bool answered = false;  // a board gave its address
  std::string address;    // that address, numeric
  std::string port;       // the update port it announced; empty when it announced none
};

// Asks, when the address is such a name, and waits at most about a second for the answer.
// Safe from several threads at once.
AnnouncedPort AskAnnouncedPort(const CliOptions& options, const std::string& address);

// The trace line (--verbose) that tells what the lookup found; empty when nothing was asked.
std::string AnnouncedPortTrace(const std::string& name, const AnnouncedPort& found,
                               const CliOptions& options);

// What a resolution failure's log line says after it for a name no board answered for.
std::string NoBoardAnswered(const std::string& name);

}  // namespace zelkora::cli
