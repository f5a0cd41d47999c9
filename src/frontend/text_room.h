#pragma once

#include <vector>

#include "frontend/screen_rect.h"

namespace zelkora {

// A control of a panel laid out by hand: where the stored layout puts it (its left and top),
// with the size it has now; and whether it shows a text of its own size (a label, a check box)
// that must not be covered.
struct TPlacedControl {
  TRect rect;
  bool holds_text = false;
};

// The lefts at which no control covers the text of one that stands to its left in the same
// row, with at least gap pixels between them. Where the stored lefts leave that room they are
// kept. Where they do not, every control from the covering one's stored left onwards moves
// right by the same amount, so controls that share a stored left (a column) stay aligned and
// the order and spacing of the rest stays as stored.
std::vector<int> LeftsWithRoomForText(const std::vector<TPlacedControl>& controls, int gap);

}  // namespace zelkora
