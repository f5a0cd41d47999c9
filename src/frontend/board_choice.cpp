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

std::string BoardNamedAt(std::string_view name, std::string_view address) {
  if (name.empty()) return std::string(address);
  return DeviceText(name) + " (" + std::string(address) + ")";
}

}  // namespace zelkora
