#pragma once

#include "frontend/board_choice.h"

namespace zelkora::win32 {

// For tests and screenshots only: when ZELKORA_FLASH_TEST_BOARDS is set, the address list
// offers the boards it names instead of browsing the network (DiscoveryBrowse): entries
// separated by ";", each "name,address,port,password" with password "yes" or "no". Empty when the
// variable is unset.
TBoardBrowse TestBoardBrowse();

}  // namespace zelkora::win32
