#pragma once

namespace zelkora {

// A rectangle on the screen in pixels, as both windows' toolkits give them: left and top
// inclusive, right and bottom exclusive.
struct TRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;

  int right() const { return left + width; }
  int bottom() const { return top + height; }
  bool empty() const { return width <= 0 || height <= 0; }
  bool operator==(const TRect&) const = default;
};

}  // namespace zelkora
