#include "win32_window/control_keys.h"

namespace zelkora::win32 {

bool KeyForAControl(UINT message, WPARAM key) {
  switch (message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_DEADCHAR:
    case WM_UNICHAR:
    case WM_SYSDEADCHAR:
      return true;
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
      return key != VK_F4 && key != VK_SPACE && key != VK_TAB;
    case WM_SYSCHAR:
      return key != L' ';  // the system menu opens on it
    default:
      return false;
  }
}

}  // namespace zelkora::win32
