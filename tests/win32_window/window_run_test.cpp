// The window during a run on its worker thread: it answers the system all along, drops input
// to its controls, and the close box ends the run and the program.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <shlobj.h>

#include <iostream>
#include <string>

#include "sim_device.h"
#include "window_driver.h"

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

namespace zelkora::testing {
namespace {

using win32::TControlId;

class WindowRun : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(program_.Window(), nullptr) << program_.NoWindowReason(); }
  void AimAt(const std::string& port) {
    program_.AimAt(dir_.WriteFile("fw.bin", DeviceImage(5 * 1460)), port);
  }
  int BarPosition() const { return program_.BarPosition(); }

  TempDir dir_;
  WindowProgram program_;
};

// The device never answers the invitation: the run waits its 10 s. The window answers every
// probe within 1 s meanwhile; a click on Flash and keys typed start nothing and land nowhere.
TEST_F(WindowRun, AnswersAllThroughARunHeldByASilentDevice) {
  Device device({"--reply", "none"});
  ASSERT_FALSE(device.Port().empty());
  AimAt(device.Port());
  const std::wstring file = TextOf(program_.Control(TControlId::edFilename));
  program_.ClickFlash();
  ASSERT_TRUE(program_.WaitForLog(L"Send invitation to ESP")) << Utf8(program_.LogText());

  DWORD slowest = 0;
  int probes = 0;
  bool typed = false;
  while (program_.LogText().find(L"No device response") == std::wstring::npos && probes < 200) {
    EXPECT_TRUE(program_.Answers(1000, &slowest)) << "probe " << probes << " unanswered";
    ++probes;
    if (!typed) {
      program_.ClickFlash();
      const HWND edit = program_.Control(TControlId::edFilename);
      ::PostMessageW(edit, WM_KEYDOWN, 'X', 1);
      ::PostMessageW(edit, WM_CHAR, L'X', 1);
      ::PostMessageW(edit, WM_KEYUP, 'X', 1 | (3u << 30));
      typed = true;
    }
    ::Sleep(100);
  }
  std::cout << "longest unanswered WM_NULL during the held run: " << slowest << " ms in " << probes
            << " probes\n";
  RecordProperty("slowest_answer_ms", static_cast<int>(slowest));
  EXPECT_GE(probes, 20) << "the run did not hold the 10 s it waits";
  ASSERT_TRUE(program_.WaitForLog(L"No device response")) << Utf8(program_.LogText());
  ::Sleep(500);
  ASSERT_TRUE(program_.WaitIdle());
  EXPECT_EQ(CountOf(program_.LogText(), L"**** Flash ESP with ["), 1) << Utf8(program_.LogText());
  EXPECT_EQ(TextOf(program_.Control(TControlId::edFilename)), file) << "a key landed";
}

// The close box ends the run at once: the device sees its connection closed well before the
// 5 s the run would wait for the device's final word, and the program ends with 0. (Under Wine
// on a screen without a window manager, taking the window off the screen takes about 2 s more,
// with or without a run: only the device's report is bounded.)
TEST_F(WindowRun, TheCloseBoxEndsTheRunAndTheProgram) {
  Device device({"--once", "--ending", "hold-open"});
  ASSERT_FALSE(device.Port().empty());
  AimAt(device.Port());
  program_.ClickFlash();
  ASSERT_TRUE(WaitUntil([&] { return BarPosition() == 100; })) << Utf8(program_.LogText());

  const ULONGLONG closed_at = ::GetTickCount64();
  ::PostMessageW(program_.Window(), WM_SYSCOMMAND, SC_CLOSE, 0);
  ASSERT_TRUE(device.WaitForLine("the tool closed the connection")) << device.Said();
  const ULONGLONG run_ended = ::GetTickCount64() - closed_at;
  const int exit_code = program_.WaitForExit(kWaitMs);
  const ULONGLONG program_ended = ::GetTickCount64() - closed_at;
  std::cout << "after the close box the device saw the connection closed in " << run_ended
            << " ms, the program ended in " << program_ended << " ms\n";
  RecordProperty("connection_closed_after_close_ms", static_cast<int>(run_ended));
  RecordProperty("ended_after_close_ms", static_cast<int>(program_ended));
  EXPECT_EQ(exit_code, 0);
  EXPECT_LT(run_ended, 4000u) << "the run waited for the device's final word";
}

// Posts a key the way the keyboard gives it with Alt held, Alt pressed and released around
// it; its character (WM_SYSCHAR) is the window's own translation.
void PostAltKey(HWND control, WPARAM key) {
  constexpr LPARAM kAlt = 1 << 29;
  ::PostMessageW(control, WM_SYSKEYDOWN, VK_MENU, 1 | kAlt);
  ::PostMessageW(control, WM_SYSKEYDOWN, key, 1 | kAlt);
  ::PostMessageW(control, WM_SYSKEYUP, key, static_cast<LPARAM>(1 | kAlt | (3u << 30)));
  ::PostMessageW(control, WM_SYSKEYUP, VK_MENU, static_cast<LPARAM>(1 | (3u << 30)));
}

// Alt+Down opens the address list, but not during a run; Alt+Space still opens the system
// menu then, and Alt+F4 still closes the window (and with it the run).
TEST_F(WindowRun, AltKeysForAControlAreDroppedWhileTheWindowsOwnAct) {
  const HWND combo = program_.Control(TControlId::edTargetTcpIp);
  const HWND edit = ::FindWindowExW(combo, nullptr, L"Edit", nullptr);
  ASSERT_NE(edit, nullptr);
  auto dropped = [&] {
    DWORD_PTR state = 0;
    ::SendMessageTimeoutW(combo, CB_GETDROPPEDSTATE, 0, 0, SMTO_NORMAL, kReplyMs, &state);
    return state != 0;
  };
  // Posted messages are taken in their order: once a selection posted after the keys has been
  // made in another field, the keys have been handled.
  auto settled = [&] {
    const HWND marker = program_.Control(TControlId::edFilename);
    ::PostMessageW(marker, EM_SETSEL, 0, 1);
    return WaitUntil([&] {
      DWORD_PTR selection = 0;
      ::SendMessageTimeoutW(marker, EM_GETSEL, 0, 0, SMTO_NORMAL, kReplyMs, &selection);
      return selection == MAKELONG(0, 1);
    });
  };
  ::SetForegroundWindow(program_.Window());
  PostAltKey(edit, VK_DOWN);
  ASSERT_TRUE(WaitUntil(dropped)) << "Alt+Down does not open the list even without a run";
  DWORD_PTR ignored = 0;
  ::SendMessageTimeoutW(combo, CB_SHOWDROPDOWN, FALSE, 0, SMTO_NORMAL, kReplyMs, &ignored);
  ASSERT_TRUE(WaitUntil([&] { return !dropped(); }));

  Device device({"--reply", "none"});
  ASSERT_FALSE(device.Port().empty());
  AimAt(device.Port());
  program_.ClickFlash();
  ASSERT_TRUE(program_.WaitForLog(L"Send invitation to ESP")) << Utf8(program_.LogText());
  PostAltKey(edit, VK_DOWN);
  ASSERT_TRUE(settled());
  EXPECT_FALSE(dropped()) << "Alt+Down opened the list during the run";

  // A menu stays open only in the window that has the keyboard: the device's start may have
  // taken it.
  ::SetForegroundWindow(program_.Window());
  PostAltKey(edit, VK_SPACE);
  EXPECT_TRUE(WaitUntil([&] { return TopLevelOf(program_.ProcessId(), L"#32768") != nullptr; }))
      << "Alt+Space did not open the system menu during the run";
  ::SendMessageTimeoutW(program_.Window(), WM_CANCELMODE, 0, 0, SMTO_NORMAL, kReplyMs, &ignored);
  ASSERT_TRUE(WaitUntil([&] { return TopLevelOf(program_.ProcessId(), L"#32768") == nullptr; }));
  EXPECT_EQ(program_.LogText().find(L"No device response"), std::wstring::npos)
      << "the run ended before the keys were tried";

  PostAltKey(edit, VK_F4);
  EXPECT_EQ(program_.WaitForExit(kWaitMs), 0) << "Alt+F4 did not close the window";
}

// The address list offers the boards a browse found (here a test's own, without a network);
// picking one fills the address and the port, and typing still works.
TEST(WindowBoards, TheListOffersTheBoardsAndPickingFillsAddressAndPort) {
  WindowProgram program(Environment{
      {L"ZELKORA_FLASH_TEST_BOARDS", L"esp-a,127.0.0.1,8266,no;esp-b,127.0.0.2,3232,yes"}});
  ASSERT_NE(program.Window(), nullptr) << program.NoWindowReason();
  const HWND combo = program.Control(TControlId::edTargetTcpIp);
  auto count = [&] {
    DWORD_PTR n = 0;
    ::SendMessageTimeoutW(combo, CB_GETCOUNT, 0, 0, SMTO_NORMAL, kReplyMs, &n);
    return static_cast<int>(n);
  };
  ASSERT_TRUE(WaitUntil([&] { return count() == 2; })) << count();
  auto item = [&](int index) {
    wchar_t text[256] = {};
    DWORD_PTR ignored = 0;
    ::SendMessageTimeoutW(combo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text), SMTO_NORMAL,
                          kReplyMs, &ignored);
    return std::wstring(text);
  };
  EXPECT_EQ(item(0), L"esp-a  127.0.0.1:8266");
  EXPECT_EQ(item(1), L"esp-b  127.0.0.2:3232 (password)");
  EXPECT_EQ(TextOf(combo), L"192.168.1.123") << "the list leaves the field as it was";

  DWORD_PTR ignored = 0;
  ::SendMessageTimeoutW(combo, CB_SETCURSEL, 1, 0, SMTO_NORMAL, kReplyMs, &ignored);
  ::SendMessageTimeoutW(::GetParent(combo), WM_COMMAND,
                        MAKEWPARAM(static_cast<int>(TControlId::edTargetTcpIp), CBN_SELCHANGE),
                        reinterpret_cast<LPARAM>(combo), SMTO_NORMAL, kReplyMs, &ignored);
  EXPECT_TRUE(WaitUntil([&] { return TextOf(combo) == L"127.0.0.2"; })) << Utf8(TextOf(combo));
  EXPECT_EQ(TextOf(program.Control(TControlId::edTargetPort)), L"3232");

  // Opening the list browses again; the list stays what the browse found.
  ::SendMessageTimeoutW(::GetParent(combo), WM_COMMAND,
                        MAKEWPARAM(static_cast<int>(TControlId::edTargetTcpIp), CBN_DROPDOWN),
                        reinterpret_cast<LPARAM>(combo), SMTO_NORMAL, kReplyMs, &ignored);
  ASSERT_TRUE(program.WaitIdle());
  program.Type(TControlId::edTargetTcpIp, "10.1.2.3");
  EXPECT_EQ(TextOf(combo), L"10.1.2.3");
  EXPECT_TRUE(WaitUntil([&] { return count() == 2; }));
}

// A file dropped on the window fills Filename. The drop's handle is made in the window's own
// memory, as the shell makes it; under Wine a handle is fixed memory, which this stands for.
TEST(WindowDrop, ADroppedFileFillsTheFileName) {
  WindowProgram program;
  ASSERT_NE(program.Window(), nullptr) << program.NoWindowReason();
  const std::wstring file = L"C:\\images\\dropped \u00E4.bin";
  std::string bytes(sizeof(DROPFILES), '\0');
  auto* head = reinterpret_cast<DROPFILES*>(bytes.data());
  head->pFiles = sizeof(DROPFILES);
  head->fWide = TRUE;
  const std::wstring names = file + L'\0' + L'\0';
  bytes.append(reinterpret_cast<const char*>(names.data()), names.size() * sizeof(wchar_t));

  const HANDLE process =
      ::OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, program.ProcessId());
  ASSERT_NE(process, nullptr);
  void* remote =
      ::VirtualAllocEx(process, nullptr, bytes.size(), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  ASSERT_NE(remote, nullptr);
  ASSERT_TRUE(::WriteProcessMemory(process, remote, bytes.data(), bytes.size(), nullptr));
  ::CloseHandle(process);
  ::PostMessageW(program.Window(), WM_DROPFILES, reinterpret_cast<WPARAM>(remote), 0);
  EXPECT_TRUE(WaitUntil([&] { return TextOf(program.Control(TControlId::edFilename)) == file; }))
      << Utf8(TextOf(program.Control(TControlId::edFilename)));
}

// WM_DPICHANGED (which Wine never sends) sent by hand: the window lays itself out at the new
// DPI, and back at 96 every control is at its stored place again.
TEST(WindowDpiChange, LaysTheWindowOutAgainAtTheNewDpi) {
  WindowProgram program;
  ASSERT_NE(program.Window(), nullptr) << program.NoWindowReason();
  const HWND edit = program.Control(TControlId::edFilename);
  const HWND panel = program.Control(TControlId::pnlTop);
  const auto& layout = win32::kControls[static_cast<int>(TControlId::edFilename) -
                                        static_cast<int>(win32::kControls[0].id)];
  DWORD_PTR ignored = 0;
  ::SendMessageTimeoutW(program.Window(), WM_DPICHANGED, MAKEWPARAM(144, 144), 0, SMTO_NORMAL,
                        kReplyMs, &ignored);
  RECT rect = RectInParent(edit);
  EXPECT_EQ(rect.top, ::MulDiv(layout.top, 3, 2));
  EXPECT_EQ(rect.right - rect.left, ::MulDiv(layout.width, 3, 2));
  EXPECT_EQ(rect.bottom - rect.top, ::MulDiv(layout.height, 3, 2));
  RECT client{};
  ::GetClientRect(program.Window(), &client);
  EXPECT_EQ(client.right, ::MulDiv(win32::kWindowLayout.client_width, 3, 2));
  const RECT panel_rect = RectInParent(panel);
  EXPECT_EQ(panel_rect.bottom - panel_rect.top,
            win32::kControls[static_cast<int>(TControlId::pnlTop) -
                             static_cast<int>(win32::kControls[0].id)]
                    .height *
                3 / 2);

  ::SendMessageTimeoutW(program.Window(), WM_DPICHANGED, MAKEWPARAM(96, 96), 0, SMTO_NORMAL,
                        kReplyMs, &ignored);
  rect = RectInParent(edit);
  EXPECT_EQ(rect.left, layout.left);
  EXPECT_EQ(rect.top, layout.top);
  EXPECT_EQ(rect.right - rect.left, layout.width);
  ::GetClientRect(program.Window(), &client);
  EXPECT_EQ(client.right, win32::kWindowLayout.client_width);
  EXPECT_EQ(client.bottom, win32::kWindowLayout.client_height);
}

}  // namespace
}  // namespace zelkora::testing
