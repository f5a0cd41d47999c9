#include "frontend/board_choice.h"

#include "flash/device_text.h"

namespace zelkora {

std::string BoardChoiceLabel(const TBoardChoice& board) {
  // A name comes from the network: shown as the command line lists it, on one safe line.
  std::string label =
      DeviceText(board.name) + "  " + DeviceText(board.address) + ":" + std::to_string(board.port);
  if (board.password) label += " (password)";
  return label;
}

}  // namespace zelkora
