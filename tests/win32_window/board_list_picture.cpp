// Not a check: the window with its address list open on boards, for the picture in docs/,
// which script/screenshot-windows --boards takes. The boards come from the window's test
// variable, so nothing is browsed; the list is opened as its arrow would open it and stays
// open until the script ends the session.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>

#include "window_driver.h"

namespace zelkora::testing {
namespace {

using win32::TControlId;

TEST(BoardListPicture, DISABLED_ListOpenOnBoards) {
  WindowProgram program(
      Environment{{L"ZELKORA_FLASH_TEST_BOARDS",
                   L"esp-kitchen,192.168.1.41,8266,no;esp-garage,192.168.1.57,8266,yes;"
                   L"esp-porch-light,192.168.1.63,3232,no"}});
  ASSERT_NE(program.Window(), nullptr) << program.NoWindowReason();
  const HWND combo = program.Control(TControlId::edTargetTcpIp);
  auto count = [&] {
    DWORD_PTR n = 0;
    ::SendMessageTimeoutW(combo, CB_GETCOUNT, 0, 0, SMTO_NORMAL, kReplyMs, &n);
    return static_cast<int>(n);
  };
  ASSERT_TRUE(WaitUntil([&] { return count() == 3; })) << count();

  ::SetForegroundWindow(program.Window());
  DWORD_PTR ignored = 0;
  ::SendMessageTimeoutW(combo, CB_SHOWDROPDOWN, TRUE, 0, SMTO_NORMAL, kReplyMs, &ignored);
  // The dropped list is a top-level window of the program's own.
  ASSERT_TRUE(WaitUntil([&] { return TopLevelOf(program.ProcessId(), L"ComboLBox") != nullptr; }));
  // Opening the list browses again: the list is shown once that browse has refilled it.
  ASSERT_TRUE(program.WaitIdle());
  ASSERT_TRUE(WaitUntil([&] { return count() == 3; }));
  std::puts("list shown");
  std::fflush(stdout);
  program.WaitForExit();
}

}  // namespace
}  // namespace zelkora::testing
