#pragma once

#include <string>
#include <vector>

#include "discovery/board_browse.h"

namespace zelkora::cli {

// A header and one line per board, in columns NAME HOST ADDRESS PORT BOARD PASSWORD, two
// spaces apart. Texts from the network are escaped as the log escapes them; an empty one
// shows as "-".
std::string BoardTable(const std::vector<TBoard>& boards);

// A JSON array of objects with the keys name, host, address (the first), addresses (all),
// port, board and password, one object per line. Text that is not valid UTF-8 is replaced
// by U+FFFD, so that the output always parses.
std::string BoardJson(const std::vector<TBoard>& boards);

}  // namespace zelkora::cli
