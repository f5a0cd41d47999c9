/*
 * Returns a function that browses only when called, hands the caller's cancel token on to the
 * browse and keeps the order of the boards found.
 */
#include "win32_window/network_boards.h"

#include "discovery/board_browse.h"

namespace zelkora::win32 {

TBoardBrowse NetworkBoardBrowse() {
  return [](const TCancelToken& cancel) {
    std::vector<TBoardChoice> choices;
    for (const TBoard& board : BrowseBoards(TBrowseOptions{}, &cancel)) {
      if (board.addresses.empty()) continue;
      choices.push_back({board.name, board.addresses.front(), board.port, board.password});
    }
    return choices;
  };
}

}  // namespace zelkora::win32
