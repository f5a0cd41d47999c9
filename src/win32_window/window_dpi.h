#pragma once

#include <windows.h>

namespace zelkora::win32 {

inline constexpr int kLayoutDpi = 96;  // the stored layout's places are at 100 %

// The DPI a window is shown at: the monitor's where the system tells it per window (Windows
// 10 1607 and later, looked up at run time), else the system's.
int DpiOf(HWND window);
int SystemDpi();

// A stored length at the given DPI; at 96 it is the length itself.
inline int Scaled(int length, int dpi) {
  return ::MulDiv(length, dpi, kLayoutDpi);
}

// The system's font for message boxes, at the given DPI.
LOGFONTW MessageFontAt(int dpi);

}  // namespace zelkora::win32
