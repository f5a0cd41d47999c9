#pragma once

// Finding the boards on the local network: their update service "_arduino._tcp" over
// multicast DNS. No toolkit here; the windows run it on a thread of their own.

#include <string>
#include <vector>

#include "net/cancel_token.h"

namespace zelkora {

struct TBoard {
  std::string name;                    // the instance name, e.g. "esp8266-1a2b3c"
  std::string host;                    // its ".local" host name
  std::vector<std::string> addresses;  // IPv4 addresses; the first is shown and used
  int port = 8266;                     // the update port
  std::string board;                   // the TXT "board" value
  bool password = false;               // TXT auth_upload=yes
};

struct TBrowseOptions {
  int timeout_ms = 3000;
  // Interface names to browse on; empty: ZELKORA_FLASH_MDNS_INTERFACES (a comma list), else every
  // IPv4 interface that is up and has multicast.
  std::vector<std::string> interfaces;
};

// Asks for the service on each interface and collects answers, announcements included, for
// the whole time (or until cancel), merging PTR, SRV, TXT and A records into one entry per
// board. Sorted by name. When the browse cannot start (no interface, port 5353 not to be had)
// the list is empty and `problem`, when given, gets one line saying why.
std::vector<TBoard> BrowseBoards(const TBrowseOptions& options,
                                 const TCancelToken* cancel = nullptr,
                                 std::string* problem = nullptr);

}  // namespace zelkora
