/*
 * Formats one board as a line of text, with two spaces before its address.
 */
#include "frontend/board_choice.h"

namespace zelkora {

std::string BoardChoiceLabel(const TBoardChoice& board) {
  std::string label = board.name + "  " + board.address + ":" + std::to_string(board.port);
  if (board.password) label += " (password)";
  return label;
}

}  // namespace zelkora
