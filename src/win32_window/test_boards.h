#pragma once

#include "frontend/board_choice.h"

namespace zelkora::win32 {

// For tests and screenshots only: when ZELKORA_FLASH_TEST_BOARDS is set, the address list
// offers the boards it names instead of browsing the network (DiscoveryBrowse): entries
// separated by ";", each "name,address,port,password" with password "yes" or "no" (an entry
// that is none of these, as "none", is left out). Each browse takes the milliseconds that
// ZELKORA_FLASH_TEST_BROWSE_MS gives, 0 without it. Empty when the boards' variable is unset.
TBoardBrowse TestBoardBrowse();

}  // namespace zelkora::win32
