#pragma once

#include "frontend/board_choice.h"

namespace zelkora::win32 {

// The address list's browse: the boards that answer over multicast DNS, each at its first
// IPv4 address; a board without one is left out, since it could not be flashed.
TBoardBrowse NetworkBoardBrowse();

}  // namespace zelkora::win32
