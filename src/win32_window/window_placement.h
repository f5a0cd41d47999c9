#pragma once

#include <windows.h>

namespace zelkora::win32 {

// The window's frame moved (and, only when it is larger, shrunk) so that it lies wholly in
// the work area; a frame that fits keeps its place.
RECT FitToWorkArea(RECT frame, const RECT& work_area);

// The frame of a window with the given style whose client area has the given size, at the
// stored position, fitted to the work area of the monitor nearest to that position.
RECT PlacedFrame(int left, int top, int client_width, int client_height, DWORD style,
                 DWORD ex_style);

}  // namespace zelkora::win32
