#pragma once

#include "frontend/screen_rect.h"

namespace zelkora {

// Where a window frame goes so that it lies wholly inside the available area of its screen:
// where it wants to be when it fits there, otherwise moved just far enough; a frame larger
// than the area is cut to the area's size.
TRect FitOnScreen(const TRect& wanted_frame, const TRect& available);

}  // namespace zelkora
