#include "frontend/screen_fit.h"

#include <algorithm>

namespace zelkora {

namespace {

// The start of a span of the given length inside [low, low + room), as near to wanted as it
// can be.
int SpanStart(int wanted, int length, int low, int room) {
  return std::clamp(wanted, low, low + room - length);
}

}  // namespace

TRect FitOnScreen(const TRect& wanted_frame, const TRect& available) {
  if (available.empty()) return wanted_frame;  // nothing known about the screen
  const int width = std::min(wanted_frame.width, available.width);
  const int height = std::min(wanted_frame.height, available.height);
  return {SpanStart(wanted_frame.left, width, available.left, available.width),
          SpanStart(wanted_frame.top, height, available.top, available.height), width, height};
}

}  // namespace zelkora
