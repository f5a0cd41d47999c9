#pragma once

#include <QRect>

namespace zelkora {

// Where a window frame goes so that it lies wholly inside the available area of its screen:
// where it wants to be when it fits there, otherwise moved just far enough; a frame larger
// than the area is cut to the area's size.
QRect FitOnScreen(const QRect& wanted_frame, const QRect& available);

}  // namespace zelkora
