// How a run ended, beyond the log: the state of the bar and of the taskbar button, and for a
// run that ended while the window was not in front, the flashing button and one notice. Under
// Wine the bar answers PBST_NORMAL whatever it was given and the button gives nothing back,
// so what the window last set is what it says it set.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <shobjidl.h>

#include <string>

#include "sim_device.h"
#include "support/temp_dir.h"
#include "win32_window/password_prompt.h"
#include "window_driver.h"

namespace zelkora::testing {
namespace {

using win32::TControlId;
using win32::TShownPart;

const std::wstring kUpdated = L"*** successfull updated ***";

struct TaskbarCase {
  const char* name;
  bool present;  // else the window acts as on a system without the taskbar interface
};

Environment TaskbarEnvironment(bool present) {
  if (present) return {};
  return {{L"ZELKORA_FLASH_TEST_NO_TASKBAR", L"1"}};
}

HWND WaitForPrompt(DWORD process_id) {
  HWND found = nullptr;
  WaitUntil([&] {
    found = TopLevelOf(process_id, L"#32770");
    return found != nullptr && TextOf(found) == L"Device password";
  });
  return found;
}

void AnswerPrompt(HWND prompt, const wchar_t* password) {
  const HWND edit = ::GetDlgItem(prompt, win32::kPasswordEditId);
  DWORD_PTR ignored = 0;
  ::SendMessageTimeoutW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(password), SMTO_NORMAL,
                        kReplyMs, &ignored);
  ::PostMessageW(prompt, WM_COMMAND, IDOK, 0);
}

class WindowRunEnd : public ::testing::TestWithParam<TaskbarCase> {
 protected:
  WindowRunEnd() : program_(TaskbarEnvironment(GetParam().present)) {}
  void SetUp() override { ASSERT_NE(program_.Window(), nullptr) << program_.NoWindowReason(); }
  void AimAt(const std::string& port) {
    program_.AimAt(dir_.WriteFile("fw.bin", DeviceImage(5 * 1460)), port);
  }
  LRESULT Shown(TShownPart part) const { return program_.Shown(part); }
  // The button's state as the window sets it, or none at all without the interface.
  LRESULT Button(TBPFLAG state) const {
    return GetParam().present ? static_cast<LRESULT>(state) : win32::kNoTaskbar;
  }
  // Wine's bar draws every state as the normal one: there the window colours it itself.
  COLORREF BarColour() const {
    DWORD_PTR colour = 0;
    ::SendMessageTimeoutW(program_.Control(TControlId::pbr), PBM_GETBARCOLOR, 0, 0, SMTO_NORMAL,
                          kReplyMs, &colour);
    return static_cast<COLORREF>(colour);
  }
  bool WaitForTheEnd() const {
    return WaitUntil([&] { return Shown(TShownPart::Running) == 0; });
  }

  TempDir dir_;
  WindowProgram program_;
};

// A run whose image all went over but that the device never confirmed, then one that updated;
// with the interface missing, the runs go as they do with it and only the button shows nothing.
TEST_P(WindowRunEnd, BarAndButtonShowAFailedRunThenAGoodOne) {
  EXPECT_EQ(Shown(TShownPart::BarState), PBST_NORMAL);
  EXPECT_EQ(Shown(TShownPart::TaskbarState), Button(TBPF_NOPROGRESS));

  Device silent_at_end({"--once", "--ending", "hold-open"});
  ASSERT_FALSE(silent_at_end.Port().empty());
  AimAt(silent_at_end.Port());
  program_.ClickFlash();
  ASSERT_TRUE(WaitUntil([&] { return program_.BarPosition() == 100; })) << Utf8(program_.LogText());
  EXPECT_EQ(Shown(TShownPart::TaskbarState), Button(TBPF_NORMAL));
  if (GetParam().present) {
    EXPECT_EQ(Shown(TShownPart::TaskbarPercent), 100);
  }
  ASSERT_TRUE(WaitForTheEnd());
  EXPECT_EQ(MessagesOf(program_.LogText()).back(), L"Update not confirmed by the device");
  EXPECT_EQ(Shown(TShownPart::BarState), PBST_ERROR);
  EXPECT_NE(BarColour(), CLR_DEFAULT);
  EXPECT_EQ(Shown(TShownPart::TaskbarState), Button(TBPF_ERROR));
  EXPECT_EQ(program_.BarPosition(), 100) << "the bar keeps its position";

  // At the next click both are back to normal, the button turning while the run waits for the
  // board (here for the password it asks for).
  Device asking({"--once", "--password", "sesame"});
  ASSERT_FALSE(asking.Port().empty());
  AimAt(asking.Port());
  program_.ClickFlash();
  const HWND prompt = WaitForPrompt(program_.ProcessId());
  ASSERT_NE(prompt, nullptr) << Utf8(program_.LogText());
  EXPECT_EQ(Shown(TShownPart::BarState), PBST_NORMAL);
  EXPECT_EQ(BarColour(), CLR_DEFAULT);
  EXPECT_EQ(Shown(TShownPart::TaskbarState), Button(TBPF_INDETERMINATE));
  AnswerPrompt(prompt, L"sesame");
  ASSERT_TRUE(program_.WaitForLog(kUpdated)) << Utf8(program_.LogText());
  ASSERT_TRUE(WaitForTheEnd());
  EXPECT_EQ(Shown(TShownPart::BarState), PBST_NORMAL);
  EXPECT_EQ(Shown(TShownPart::TaskbarState), Button(TBPF_NOPROGRESS));
  EXPECT_EQ(program_.BarPosition(), 100);
}

INSTANTIATE_TEST_SUITE_P(Taskbar, WindowRunEnd,
                         ::testing::Values(TaskbarCase{"Present", true},
                                           TaskbarCase{"Missing", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A run that ends behind another window flashes the button until the window is activated and
// shows one notice, naming a board picked from the list by its name; a run that ends in front
// shows none.
TEST(WindowRunUnseen, FlashesAndTellsOnceHowTheRunEnded) {
  Device device({"--once"});
  ASSERT_FALSE(device.Port().empty());
  WindowProgram program(Environment{
      {L"ZELKORA_FLASH_TEST_BOARDS", L"esp8266-garage,127.0.0.1," + Wide(device.Port()) + L",no"}});
  ASSERT_NE(program.Window(), nullptr) << program.NoWindowReason();
  TempDir dir;
  const std::string file = dir.WriteFile("fw.bin", DeviceImage(3 * 1460));
  program.AimAt(file, device.Port());
  // Picked from the list, as the existing list test picks.
  const HWND combo = program.Control(TControlId::edTargetTcpIp);
  DWORD_PTR ignored = 0;
  ASSERT_TRUE(WaitUntil([&] {
    DWORD_PTR count = 0;
    ::SendMessageTimeoutW(combo, CB_GETCOUNT, 0, 0, SMTO_NORMAL, kReplyMs, &count);
    return count == 1 && TextOf(combo) == L"127.0.0.1";
  }));
  ::SendMessageTimeoutW(combo, CB_SETCURSEL, 0, 0, SMTO_NORMAL, kReplyMs, &ignored);
  ::SendMessageTimeoutW(::GetParent(combo), WM_COMMAND,
                        MAKEWPARAM(static_cast<int>(TControlId::edTargetTcpIp), CBN_SELCHANGE),
                        reinterpret_cast<LPARAM>(combo), SMTO_NORMAL, kReplyMs, &ignored);
  ASSERT_TRUE(WaitUntil([&] { return TextOf(combo) == L"127.0.0.1"; })) << Utf8(TextOf(combo));

  OtherWindow other;
  ASSERT_TRUE(other.ToFront());
  program.ClickFlash();  // posted: the window stays behind
  ASSERT_TRUE(program.WaitForLog(kUpdated)) << Utf8(program.LogText());
  ASSERT_TRUE(WaitUntil([&] { return program.Shown(TShownPart::Running) == 0; }));
  EXPECT_EQ(program.Shown(TShownPart::Flashing), 1);
  EXPECT_EQ(program.Shown(TShownPart::Notices), 1);
  EXPECT_EQ(program.NoticeText(), L"Updated esp8266-garage (127.0.0.1)");

  ::SetForegroundWindow(program.Window());
  EXPECT_TRUE(WaitUntil([&] { return program.Shown(TShownPart::Flashing) == 0; }))
      << "still flashing once activated" << Utf8(program.LogText());

  // In front: nothing more.
  program.Type(TControlId::edFilename, dir.PathOf("missing.bin"));
  ASSERT_TRUE(WaitUntil([&] { return ::GetForegroundWindow() == program.Window(); }));
  program.ClickFlash();
  ASSERT_TRUE(program.WaitForLog(L"File does not exist")) << Utf8(program.LogText());
  ASSERT_TRUE(WaitUntil([&] { return program.Shown(TShownPart::Running) == 0; }));
  EXPECT_EQ(program.Shown(TShownPart::Notices), 1);
  EXPECT_EQ(program.Shown(TShownPart::Flashing), 0);

  // Behind again, the failed run's notice is its last line.
  ASSERT_TRUE(other.ToFront());
  program.ClickFlash();
  ASSERT_TRUE(WaitUntil([&] { return program.Shown(TShownPart::Notices) == 2; }))
      << Utf8(program.LogText());
  EXPECT_EQ(program.NoticeText(), L"File does not exist");
  EXPECT_EQ(program.Shown(TShownPart::Flashing), 1);
}

}  // namespace
}  // namespace zelkora::testing
