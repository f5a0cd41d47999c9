// The address list's lines as the window shows them: a board's name escaped as the command
// line shows it, the dropped list as wide as its longest line, a line for its state when it
// holds no board, and a board picked by its name named so.
#include <gtest/gtest.h>

#include <windows.h>

#include <iostream>
#include <string>

#include "sim_device.h"
#include "support/temp_dir.h"
#include "win32_window/password_prompt.h"
#include "win32_window/window_dpi.h"
#include "window_driver.h"

namespace zelkora::testing {
namespace {

using win32::TControlId;

class BoardsShown {
 public:
  // Each browse takes browse_ms.
  explicit BoardsShown(const std::wstring& boards, int browse_ms = 0)
      : program_(Environment{{L"ZELKORA_FLASH_TEST_BOARDS", boards},
                             {L"ZELKORA_FLASH_TEST_BROWSE_MS", std::to_wstring(browse_ms)}}) {}
  WindowProgram& Program() { return program_; }
  HWND Combo() const { return program_.Control(TControlId::edTargetTcpIp); }
  LRESULT Ask(UINT message, WPARAM wparam = 0, LPARAM lparam = 0) const {
    DWORD_PTR answer = 0;
    ::SendMessageTimeoutW(Combo(), message, wparam, lparam, SMTO_NORMAL, kReplyMs, &answer);
    return static_cast<LRESULT>(answer);
  }
  // Boards, not the line that says the list is still searching: a browse may end after the
  // list first fills.
  bool WaitForCount(int count) const {
    return WaitUntil([&] {
      return Ask(CB_GETCOUNT) == count && Line(0) != L"Searching for boards\u2026" &&
             Line(0) != L"No boards found on this network";
    });
  }
  std::wstring Line(int index) const {
    std::wstring text(static_cast<std::size_t>(Ask(CB_GETLBTEXTLEN, index)) + 1, L'\0');
    const LRESULT got = Ask(CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text.data()));
    text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return text;
  }
  bool WaitForOnlyLine(const std::wstring& line) const {
    return WaitUntil([&] { return Ask(CB_GETCOUNT) == 1 && Line(0) == line; });
  }
  // Picks the list's line as a click in the open list does: selected, then the field filled.
  void Pick(int index) const {
    Ask(CB_SETCURSEL, static_cast<WPARAM>(index));
    DWORD_PTR ignored = 0;
    ::SendMessageTimeoutW(::GetParent(Combo()), WM_COMMAND,
                          MAKEWPARAM(static_cast<int>(TControlId::edTargetTcpIp), CBN_SELCHANGE),
                          reinterpret_cast<LPARAM>(Combo()), SMTO_NORMAL, kReplyMs, &ignored);
  }
  // Waits until the messages posted so far to the program's thread have been handled: a
  // selection posted after them is made in the file name (which holds text) once they have.
  bool Settled() const {
    const HWND marker = program_.Control(TControlId::edFilename);
    auto selection = [&] {
      DWORD_PTR got = 0;
      ::SendMessageTimeoutW(marker, EM_GETSEL, 0, 0, SMTO_NORMAL, kReplyMs, &got);
      return static_cast<LONG>(got);
    };
    const int from = selection() == MAKELONG(0, 1) ? 1 : 0;
    ::PostMessageW(marker, EM_SETSEL, from, 1);
    return WaitUntil([&] { return selection() == MAKELONG(from, 1); });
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

const std::wstring kSearching = L"Searching for boards\u2026";
const std::wstring kNoneFound = L"No boards found on this network";

// While a browse runs with no board listed, the list says so, and once it has ended with none,
// that none was found; the list opens on either. Neither line is an address: picked, from the
// keyboard in the closed field or in the open list, it leaves the field as it was.
TEST(WindowBoards, TheListTellsItsStateWithALineThatIsNoAddress) {
  BoardsShown shown(L"none", 3000);
  ASSERT_NE(shown.Program().Window(), nullptr) << shown.Program().NoWindowReason();
  EXPECT_TRUE(shown.WaitForOnlyLine(kSearching)) << Utf8(shown.Line(0));
  ASSERT_TRUE(shown.WaitForOnlyLine(kNoneFound)) << Utf8(shown.Line(0));

  shown.Program().Type(TControlId::edTargetTcpIp, "10.1.2.3");
  const HWND edit = ::FindWindowExW(shown.Combo(), nullptr, L"Edit", nullptr);
  ASSERT_NE(edit, nullptr);
  ::PostMessageW(edit, WM_KEYDOWN, VK_DOWN, 1);
  ::PostMessageW(edit, WM_KEYUP, VK_DOWN, 1 | (3u << 30));
  ASSERT_TRUE(shown.Settled());
  ASSERT_TRUE(shown.Settled());  // and what the key posted
  EXPECT_EQ(TextOf(shown.Combo()), L"10.1.2.3");
  EXPECT_EQ(shown.Ask(CB_GETCURSEL), CB_ERR);

  // Opened, the list browses again: searching meanwhile.
  ::SetForegroundWindow(shown.Program().Window());
  shown.Ask(CB_SHOWDROPDOWN, TRUE);
  EXPECT_TRUE(WaitUntil([&] {
    return TopLevelOf(shown.Program().ProcessId(), L"ComboLBox") != nullptr;
  })) << "the list did not open";
  EXPECT_TRUE(shown.WaitForOnlyLine(kSearching)) << Utf8(shown.Line(0));
  for (const WPARAM key : {VK_DOWN, VK_RETURN}) {
    ::PostMessageW(edit, WM_KEYDOWN, key, 1);
    ::PostMessageW(edit, WM_KEYUP, key, 1 | (3u << 30));
  }
  ASSERT_TRUE(shown.Settled());
  ASSERT_TRUE(shown.Settled());
  EXPECT_EQ(TextOf(shown.Combo()), L"10.1.2.3");
  EXPECT_EQ(shown.Ask(CB_GETCURSEL), CB_ERR);
  shown.Ask(CB_SHOWDROPDOWN, FALSE);
  EXPECT_TRUE(shown.WaitForOnlyLine(kNoneFound)) << Utf8(shown.Line(0));
}

// Boards found before stay listed while the list is browsed again.
TEST(WindowBoards, FoundBoardsStayWhileTheListBrowsesAgain) {
  BoardsShown shown(L"esp-a,127.0.0.1,8266,no", 2000);
  ASSERT_NE(shown.Program().Window(), nullptr) << shown.Program().NoWindowReason();
  ASSERT_TRUE(shown.WaitForOnlyLine(L"esp-a  127.0.0.1:8266")) << Utf8(shown.Line(0));
  DWORD_PTR ignored = 0;
  ::SendMessageTimeoutW(::GetParent(shown.Combo()), WM_COMMAND,
                        MAKEWPARAM(static_cast<int>(TControlId::edTargetTcpIp), CBN_DROPDOWN),
                        reinterpret_cast<LPARAM>(shown.Combo()), SMTO_NORMAL, kReplyMs, &ignored);
  EXPECT_EQ(shown.Ask(CB_GETCOUNT), 1);
  EXPECT_EQ(shown.Line(0), L"esp-a  127.0.0.1:8266");
}

// A board picked from the list goes by its name: the password prompt names it so.
TEST(WindowBoards, ThePromptNamesABoardPickedByItsName) {
  Device device({"--once", "--password", "sesame"});
  ASSERT_FALSE(device.Port().empty());
  BoardsShown shown(L"esp8266-garage,127.0.0.1," + Wide(device.Port()) + L",yes");
  WindowProgram& program = shown.Program();
  ASSERT_NE(program.Window(), nullptr) << program.NoWindowReason();
  TempDir dir;
  program.AimAt(dir.WriteFile("fw.bin", DeviceImage(1460)), "1");
  ASSERT_TRUE(shown.WaitForCount(1));
  shown.Pick(0);
  ASSERT_TRUE(WaitUntil(
      [&] { return TextOf(program.Control(TControlId::edTargetPort)) == Wide(device.Port()); }));
  program.ClickFlash();
  HWND prompt = nullptr;
  ASSERT_TRUE(WaitUntil([&] {
    prompt = TopLevelOf(program.ProcessId(), L"#32770");
    return prompt != nullptr && TextOf(prompt) == L"Device password";
  })) << Utf8(program.LogText());
  EXPECT_EQ(TextOf(::GetDlgItem(prompt, win32::kPasswordTextId)),
            L"Password for esp8266-garage (127.0.0.1):");
  ::PostMessageW(prompt, WM_COMMAND, IDCANCEL, 0);
}

}  // namespace
}  // namespace zelkora::testing
