#pragma once

#include <vector>

#include "discovery/board_browse.h"
#include "frontend/board_choice.h"

namespace zelkora {

// The boards as the address field's list offers them, in the browse's order; a board without
// an address is left out, since picking it could fill nothing.
std::vector<TBoardChoice> BoardChoices(const std::vector<TBoard>& boards);

// The windows' browse: boards found over multicast DNS (BrowseBoards with these options).
TBoardBrowse DiscoveryBrowse(TBrowseOptions options = {});

}  // namespace zelkora
