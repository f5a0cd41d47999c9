#include "frontend/board_list_state.h"

namespace zelkora {

std::optional<std::string> BoardListStateLine(std::size_t boards_shown, bool browsing) {
  // Boards found before stay listed while the list is browsed again.
  if (boards_shown > 0) return std::nullopt;
  return std::string(browsing ? kSearchingForBoards : kNoBoardsFound);
}

}  // namespace zelkora
