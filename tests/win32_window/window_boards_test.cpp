// The address list's lines as the window shows them: a board's name escaped as the command
// line shows it, and the dropped list as wide as its longest line.
#include <gtest/gtest.h>

#include <windows.h>

#include <iostream>
#include <string>

#include "win32_window/window_dpi.h"
#include "window_driver.h"

namespace zelkora::testing {
namespace {

using win32::TControlId;

class BoardsShown {
 public:
  explicit BoardsShown(const std::wstring& boards)
      : program_(Environment{{L"ZELKORA_FLASH_TEST_BOARDS", boards}}) {}
  WindowProgram& Program() { return program_; }
  HWND Combo() const { return program_.Control(TControlId::edTargetTcpIp); }
  LRESULT Ask(UINT message, WPARAM wparam = 0, LPARAM lparam = 0) const {
    DWORD_PTR answer = 0;
    ::SendMessageTimeoutW(Combo(), message, wparam, lparam, SMTO_NORMAL, kReplyMs, &answer);
    return static_cast<LRESULT>(answer);
  }
  bool WaitForCount(int count) const {
    return WaitUntil([&] { return Ask(CB_GETCOUNT) == count; });
  }
  std::wstring Line(int index) const {
    std::wstring text(static_cast<std::size_t>(Ask(CB_GETLBTEXTLEN, index)) + 1, L'\0');
    const LRESULT got = Ask(CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text.data()));
    text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return text;
  }

 private:
  WindowProgram program_;
};

// The width of a text in the window's font at 96 DPI, where these tests run.
int TextWidth(const std::wstring& text) {
  LOGFONTW message = win32::MessageFontAt(96);
  const HFONT font = ::CreateFontIndirectW(&message);
  const HDC dc = ::GetDC(nullptr);
  const HGDIOBJ old = ::SelectObject(dc, font);
  SIZE size{};
  ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  ::SelectObject(dc, old);
  ::ReleaseDC(nullptr, dc);
  ::DeleteObject(font);
  return size.cx;
}

// Control bytes in a name (a tab, ESC, DEL, a C1 control) reach the list as \xNN, the way
// the command line lists them, never raw.
TEST(WindowBoards, ANameWithControlBytesIsShownEscaped) {
  BoardsShown shown(
      L"esp\tkitchen\x1b[31m,127.0.0.1,8266,no;\x7f\x85"
      L"bell\x07,127.0.0.2,3232,yes");
  ASSERT_NE(shown.Program().Window(), nullptr) << shown.Program().NoWindowReason();
  ASSERT_TRUE(shown.WaitForCount(2)) << shown.Ask(CB_GETCOUNT);
  EXPECT_EQ(shown.Line(0), L"esp\\tkitchen\\x1b[31m  127.0.0.1:8266");
  EXPECT_EQ(shown.Line(1), L"\\x7f\\xc2\\x85bell\\x07  127.0.0.2:3232 (password)");
}

// A long name does not hide its board's address: the dropped list is as wide as the longest
// line in the list's font, wider than the field, and never wider than the screen.
TEST(WindowBoards, TheDroppedListIsAsWideAsItsLongestLine) {
  const std::wstring long_name = L"esp8266-living-room-ceiling-light-left-strip-controller-01";
  BoardsShown shown(L"esp-a,127.0.0.1,8266,no;" + long_name + L",127.0.0.2,3232,yes");
  ASSERT_NE(shown.Program().Window(), nullptr) << shown.Program().NoWindowReason();
  ASSERT_TRUE(shown.WaitForCount(2)) << shown.Ask(CB_GETCOUNT);
  const std::wstring longest = shown.Line(1);
  ASSERT_EQ(longest, long_name + L"  127.0.0.2:3232 (password)");
  const int dropped = static_cast<int>(shown.Ask(CB_GETDROPPEDWIDTH));
  const RECT field = RectInParent(shown.Combo());
  std::cout << "dropped list " << dropped << " px for a line of " << TextWidth(longest)
            << " px; the field is " << field.right - field.left << " px\n";
  RecordProperty("dropped_width_px", dropped);
  EXPECT_GE(dropped, TextWidth(longest) + 2 * ::GetSystemMetrics(SM_CXBORDER));
  EXPECT_LE(dropped, TextWidth(longest) + 4 * ::GetSystemMetrics(SM_CXEDGE) +
                         ::GetSystemMetrics(SM_CXVSCROLL) + 16)
      << "no wider than its longest line needs";
  // Open, the list's lines have that room.
  ::SetForegroundWindow(shown.Program().Window());
  shown.Ask(CB_SHOWDROPDOWN, TRUE);
  HWND list = nullptr;
  ASSERT_TRUE(WaitUntil(
      [&] { return (list = TopLevelOf(shown.Program().ProcessId(), L"ComboLBox")) != nullptr; }));
  RECT inside{};
  ::GetClientRect(list, &inside);
  EXPECT_GE(inside.right, TextWidth(longest)) << "the open list cuts its longest line";
  shown.Ask(CB_SHOWDROPDOWN, FALSE);

  // Hundreds of characters: as wide as the screen, not wider.
  BoardsShown wide(L"esp-" + std::wstring(300, L'w') + L",127.0.0.3,8266,no");
  ASSERT_NE(wide.Program().Window(), nullptr) << wide.Program().NoWindowReason();
  ASSERT_TRUE(wide.WaitForCount(1));
  EXPECT_EQ(wide.Ask(CB_GETDROPPEDWIDTH), ::GetSystemMetrics(SM_CXSCREEN));
}

}  // namespace
}  // namespace zelkora::testing
