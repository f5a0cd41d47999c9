/*
 * Adapts the network browse to the list of choices: DiscoveryBrowse wraps BrowseBoards in a
 * callable that passes the boards it finds through BoardChoices.
 */
#include "frontend/board_discovery.h"

#include <utility>

namespace zelkora {

std::vector<TBoardChoice> BoardChoices(const std::vector<TBoard>& boards) {
  std::vector<TBoardChoice> choices;
  for (const TBoard& board : boards) {
    if (board.addresses.empty()) continue;
    choices.push_back({board.name, board.addresses.front(), board.port, board.password});
  }
  return choices;
}

TBoardBrowse DiscoveryBrowse(TBrowseOptions options) {
  // The closure keeps the options, since it runs after this call returns.
  return [options = std::move(options)](const TCancelToken& cancel) {
    return BoardChoices(BrowseBoards(options, &cancel));
  };
}

}  // namespace zelkora
