// Which keys a run drops: those meant for a control, Alt ones too; the window's own stay.
#include <gtest/gtest.h>

#include <windows.h>

#include "win32_window/control_keys.h"

namespace zelkora::win32 {
namespace {

TEST(ControlKeys, AltKeysForAControlAreDroppedTheWindowsOwnAreNot) {
  const struct {
    const char* name;
    UINT message;
    WPARAM key;
    bool dropped;
  } cases[] = {
      {"a typed letter", WM_CHAR, L'x', true},
      {"Down, which moves in the list", WM_KEYDOWN, VK_DOWN, true},
      {"F4, which opens the list", WM_KEYDOWN, VK_F4, true},
      {"a dead key", WM_DEADCHAR, L'^', true},
      {"Alt+Down, which opens the list", WM_SYSKEYDOWN, VK_DOWN, true},
      {"its release", WM_SYSKEYUP, VK_DOWN, true},
      {"Alt+Backspace, which undoes", WM_SYSKEYDOWN, VK_BACK, true},
      {"Alt alone, which readies the menu", WM_SYSKEYDOWN, VK_MENU, true},
      {"F10, which readies the menu", WM_SYSKEYDOWN, VK_F10, true},
      {"Alt+letter, a control's mnemonic", WM_SYSCHAR, L'f', true},
      {"an Alt dead key", WM_SYSDEADCHAR, L'^', true},
      {"Alt+F4, which closes the window", WM_SYSKEYDOWN, VK_F4, false},
      {"Alt+Space, which opens the system menu", WM_SYSKEYDOWN, VK_SPACE, false},
      {"its character", WM_SYSCHAR, L' ', false},
      {"Alt+Tab, which leaves the window", WM_SYSKEYDOWN, VK_TAB, false},
      {"a mouse move", WM_MOUSEMOVE, 0, false},
      {"the window's own message", WM_APP + 1, 0, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KeyForAControl(c.message, c.key), c.dropped) << c.name;
  }
}

}  // namespace
}  // namespace zelkora::win32
