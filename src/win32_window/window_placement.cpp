/*
 * Computes where a window's frame goes: PlacedFrame grows the client size to a frame, moves its
 * corner to the stored position and hands it to FitToWorkArea, which treats each axis alone
 * through FitSpan.
 */
#include "win32_window/window_placement.h"

#include <algorithm>

namespace zelkora::win32 {

namespace {

// One axis: the span [low, high) moved into [min, max), shrunk when it is longer.
void FitSpan(LONG& low, LONG& high, LONG min, LONG max) {
  const LONG length = std::min(high - low, max - min);
  // [1900, 2100) in [0, 1920) keeps its length of 200 and becomes [1720, 1920); [100, 2500) is cut
  // to 1920 and starts at 0.
  if (high > max) low = max - length;
  if (low < min) low = min;
  high = low + length;
}

}  // namespace

RECT FitToWorkArea(RECT frame, const RECT& work_area) {
  FitSpan(frame.left, frame.right, work_area.left, work_area.right);
  FitSpan(frame.top, frame.bottom, work_area.top, work_area.bottom);
  return frame;
}

RECT PlacedFrame(int left, int top, int client_width, int client_height, DWORD style,
                 DWORD ex_style) {
  RECT frame{0, 0, client_width, client_height};
  ::AdjustWindowRectEx(&frame, style, FALSE, ex_style);
  ::OffsetRect(&frame, left - frame.left, top - frame.top);

  RECT work{};
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  const HMONITOR nearest = ::MonitorFromRect(&frame, MONITOR_DEFAULTTONEAREST);
  if (nearest != nullptr && ::GetMonitorInfoW(nearest, &monitor)) {
    work = monitor.rcWork;
  } else if (!::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) {
    // With no work area known, the frame stays unfitted.
    return frame;
  }
  return FitToWorkArea(frame, work);
}

}  // namespace zelkora::win32
