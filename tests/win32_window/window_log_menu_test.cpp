// The log's popup menu: its items, and Copy and Clear through the system clipboard.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "support/temp_dir.h"
#include "window_driver.h"

namespace zelkora::testing {
namespace {

using win32::TControlId;

// The clipboard's Unicode text; "<none>" when it holds none.
std::wstring ClipboardText() {
  std::wstring text = L"<none>";
  if (!WaitUntil([] { return ::OpenClipboard(nullptr) != 0; })) return L"<busy>";
  if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* chars = static_cast<const wchar_t*>(::GlobalLock(data))) {
      text = chars;
      ::GlobalUnlock(data);
    }
  }
  ::CloseClipboard();
  return text;
}

void PutOnClipboard(UINT format, const std::string& bytes) {
  ASSERT_TRUE(WaitUntil([] { return ::OpenClipboard(nullptr) != 0; }));
  ::EmptyClipboard();
  HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes.size() + 1);
  std::memcpy(::GlobalLock(memory), bytes.c_str(), bytes.size() + 1);
  ::GlobalUnlock(memory);
  ::SetClipboardData(format, memory);
  ::CloseClipboard();
}

bool ClipboardHas(UINT format) {
  if (!WaitUntil([] { return ::OpenClipboard(nullptr) != 0; })) return false;
  const bool has = ::GetClipboardData(format) != nullptr;
  ::CloseClipboard();
  return has;
}

class LogMenu : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(program_.Window(), nullptr) << program_.NoWindowReason(); }

  // Opens the log's menu with a right click and returns the menu's window.
  HWND OpenMenu() {
    const HWND log = program_.Control(TControlId::mmoLog);
    RECT rect{};
    ::GetWindowRect(log, &rect);
    ::PostMessageW(log, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(log),
                   MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2));
    HWND menu = nullptr;
    WaitUntil([&] { return (menu = TopLevelOf(program_.ProcessId(), L"#32768")) != nullptr; });
    return menu;
  }
  // Chooses the menu's item at the index with the keyboard.
  void Choose(int index) {
    const HWND menu = OpenMenu();
    ASSERT_NE(menu, nullptr) << "no menu appeared";
    for (int i = 0; i <= index; ++i)
      ::PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
    ::PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
    ASSERT_TRUE(WaitUntil([&] { return !::IsWindowVisible(menu); }));
    ASSERT_TRUE(program_.WaitIdle());
  }
  void LogOneLine() {
    const int before = CountOf(program_.LogText(), L"File does not exist");
    program_.ClickFlash();
    ASSERT_TRUE(WaitUntil(
        [&] { return CountOf(program_.LogText(), L"File does not exist") == before + 1; }));
  }

  TempDir dir_;
  WindowProgram program_;
};

// A menu's items cannot be read from another process under Wine; the keyboard counts them:
// the selection wraps, so the third step down is the first item again only with two items
// (one item is excluded because the second one clears).
TEST_F(LogMenu, HasCopyAndClearOnly) {
  program_.Type(TControlId::edFilename, dir_.PathOf("missing.bin"));
  LogOneLine();
  PutOnClipboard(CF_UNICODETEXT, std::string(4, '\0'));
  Choose(2);
  EXPECT_EQ(ClipboardText(), program_.LogText()) << "the third step down is not Copy";
  Choose(1);
  EXPECT_EQ(program_.LogText(), L"") << "the second item is not Clear";
}

TEST_F(LogMenu, CopyTakesEveryLineWithCrLfAndTypedTextAndClearEmptiesIt) {
  program_.Type(TControlId::edFilename, dir_.PathOf("missing.bin"));
  LogOneLine();
  // Typed at the end of the log: kept, and the next line still starts a line of its own.
  program_.TypeAtEnd(program_.Control(TControlId::mmoLog), L"typed");
  LogOneLine();
  LogOneLine();

  const UINT earlier = ::RegisterClipboardFormatW(L"ZelkoraTestEarlier");
  PutOnClipboard(earlier, "earlier");
  Choose(0);  // Copy to clipboard
  const std::wstring copied = ClipboardText();
  EXPECT_EQ(copied, program_.LogText());
  EXPECT_FALSE(ClipboardHas(earlier)) << "what the clipboard held before is gone";
  const std::vector<std::wstring> lines = MessagesOf(copied);
  ASSERT_EQ(lines.size(), 5u) << Utf8(copied);
  EXPECT_EQ(lines[0], L"");
  EXPECT_EQ(lines[1], L"File does not exist");
  EXPECT_EQ(lines[2], L"typed");  // shorter than a stamp: kept whole
  EXPECT_EQ(lines[3], L"File does not exist");
  EXPECT_EQ(copied.substr(copied.size() - 2), L"\r\n");

  Choose(1);  // Clear
  EXPECT_EQ(program_.LogText(), L"");
  PutOnClipboard(earlier, "earlier");
  Choose(0);
  EXPECT_EQ(ClipboardText(), L"");
  EXPECT_FALSE(ClipboardHas(earlier));

  // After Clear the next line is the first line.
  LogOneLine();
  const std::wstring log = program_.LogText();
  EXPECT_EQ(MessagesOf(log).size(), 1u) << Utf8(log);
}

}  // namespace
}  // namespace zelkora::testing
