#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "flash/cancel_token.h"

namespace zelkora {

// A board found on the network, as the address field's list offers it.
struct TBoardChoice {
  std::string name;     // its instance name
  std::string address;  // its first IPv4 address: what picking it puts in the field
  int port = 8266;      // its update port: what picking it puts in the port field
  bool password = false;
};

// The list's line for a board: "esp8266-1a2b3c  192.168.4.7:8266", and " (password)" when the
// board asks for one. Name and address are escaped and cut as the device's words are (a
// control byte as \xNN), so no list shows them raw.
std::string BoardChoiceLabel(const TBoardChoice& board);

// A board as the window names it once it was picked from the list by its name:
// "esp8266-garage (127.0.0.3)", the name escaped as in the list; the address alone without a
// name.
std::string BoardNamedAt(std::string_view name, std::string_view address);

// Looks for boards; blocks its thread for the browse's time, ends early on the token.
using TBoardBrowse = std::function<std::vector<TBoardChoice>(const TCancelToken& cancel)>;

}  // namespace zelkora
