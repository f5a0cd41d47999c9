// Flash runs from the window against the simulated device, and failures that reach the error
// prompt.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <string>

#include "child_program_win32.h"
#include "sim_device.h"
#include "support/temp_dir.h"
#include "win32_window/password_prompt.h"
#include "window_driver.h"

namespace zelkora::testing {
namespace {

using win32::TControlId;

const std::wstring kUpdated = L"*** successfull updated ***";
const std::wstring kFlashWith = L"**** Flash ESP with [";

class WindowFlash : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(program_.Window(), nullptr) << program_.NoWindowReason(); }

  void AimAt(const std::string& file, const std::string& port, bool draw_local_port = false) {
    program_.AimAt(file, port, draw_local_port);
  }
  int BarPosition() const { return program_.BarPosition(); }

  TempDir dir_;
  WindowProgram program_;
};

TEST_F(WindowFlash, UpdatesTheDeviceWithADrawnPort) {
  Device device({"--once"});
  ASSERT_FALSE(device.Port().empty());
  const std::string file = dir_.WriteFile("fw \xC3\xA4.bin", DeviceImage(20 * 1460 + 7));
  AimAt(file, device.Port(), /*draw_local_port=*/true);
  program_.ClickFlash();
  ASSERT_TRUE(program_.WaitForLog(L"*** device will reboot  ***")) << Utf8(program_.LogText());

  const std::wstring log = program_.LogText();
  EXPECT_EQ(log.substr(0, 2), L"\r\n") << "the first line stays empty";
  const std::vector<std::wstring> lines = MessagesOf(log);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[1], kFlashWith + Wide(file) + L"]");
  EXPECT_EQ(CountOf(log, kUpdated), 1);
  EXPECT_EQ(BarPosition(), 100);
  // "random" is checked: the run wrote the port it drew.
  const std::wstring port = TextOf(program_.Control(TControlId::edPortLocal));
  ASSERT_FALSE(port.empty());
  EXPECT_EQ(port.find_first_not_of(L"0123456789"), std::wstring::npos) << Utf8(port);
  EXPECT_GT(std::stoi(port), 0);
  EXPECT_LE(std::stoi(port), 65535);
}

// "compress" sends a firmware image gzipped; the log says by how much.
TEST_F(WindowFlash, CompressSendsTheImageCompressed) {
  Device device({"--once"});
  ASSERT_FALSE(device.Port().empty());
  const std::string file = dir_.WriteFile("fw.bin", DeviceImage(16) + std::string(65520, 'a'));
  AimAt(file, device.Port());
  DWORD_PTR ignored = 0;
  ::SendMessageTimeoutW(program_.Control(TControlId::cbxCompress), BM_SETCHECK, BST_CHECKED, 0,
                        SMTO_NORMAL, kReplyMs, &ignored);
  program_.ClickFlash();
  ASSERT_TRUE(program_.WaitForLog(kUpdated)) << Utf8(program_.LogText());
  EXPECT_NE(program_.LogText().find(L"Compressed " + Wide(file) + L": 65536 bytes to "),
            std::wstring::npos)
      << Utf8(program_.LogText());
}

// Input that queued up during a run is dropped when it ends: a double click is one run.
TEST_F(WindowFlash, ClicksDuringARunStartNoSecondRun) {
  Device device;
  ASSERT_FALSE(device.Port().empty());
  const std::string file = dir_.WriteFile("fw.bin", DeviceImage(30 * 1460));
  AimAt(file, device.Port());
  program_.ClickFlash();
  program_.ClickFlash();
  ASSERT_TRUE(program_.WaitForLog(kUpdated)) << Utf8(program_.LogText());
  // Keys are dropped while a run goes on and land once none does. The window takes what was
  // posted in order: a click held over the run would have started a second run before the
  // first key that lands, and that run would have logged its first line by the time it ended.
  const HWND edit = program_.Control(TControlId::edFilename);
  const std::wstring typed = TextOf(edit);
  ASSERT_TRUE(WaitUntil([&] {
    if (TextOf(edit) != typed) return true;
    ::PostMessageW(edit, WM_CHAR, L'X', 1);
    return false;
  })) << "no key landed after the run";
  ASSERT_TRUE(program_.WaitIdle());
  EXPECT_EQ(CountOf(program_.LogText(), kFlashWith), 1) << Utf8(program_.LogText());

  // The next click after the run is acted on.
  program_.Type(TControlId::edFilename, file);
  program_.ClickFlash();
  ASSERT_TRUE(WaitUntil([&] { return CountOf(program_.LogText(), kUpdated) == 2; }))
      << Utf8(program_.LogText());
}

TEST_F(WindowFlash, FailedRunBeforeTheTransferKeepsTheBarAndShowsNoPrompt) {
  Device device({"--once"});
  AimAt(dir_.WriteFile("fw.bin", DeviceImage(1460)), device.Port());
  program_.ClickFlash();
  ASSERT_TRUE(program_.WaitForLog(kUpdated));
  ASSERT_EQ(BarPosition(), 100);

  program_.Type(TControlId::edFilename, dir_.PathOf("missing.bin"));
  program_.ClickFlash();
  ASSERT_TRUE(program_.WaitForLog(L"File does not exist"));
  EXPECT_EQ(BarPosition(), 100);
  EXPECT_EQ(TopLevelOf(program_.ProcessId(), L"#32770"), nullptr);
}

HWND WaitForTopLevel(DWORD process_id, const wchar_t* caption) {
  HWND found = nullptr;
  WaitUntil([&] {
    found = TopLevelOf(process_id, L"#32770");
    return found != nullptr && TextOf(found) == caption;
  });
  return found;
}

// A board with a password: the window asks for it once per address, naming the address, and
// gives the kept one again without asking; one the device refused is forgotten. Return in the
// prompt answers it at once: the prompt goes and the run goes on.
TEST_F(WindowFlash, AsksForThePasswordOncePerAddressAndForgetsARefusedOne) {
  Device device({"--password", "sesame"});
  ASSERT_FALSE(device.Port().empty());
  const std::string file = dir_.WriteFile("fw.bin", DeviceImage(3 * 1460));
  AimAt(file, device.Port());

  program_.ClickFlash();
  HWND prompt = WaitForTopLevel(program_.ProcessId(), L"Device password");
  ASSERT_NE(prompt, nullptr) << Utf8(program_.LogText());
  EXPECT_EQ(TextOf(::GetDlgItem(prompt, win32::kPasswordTextId)),
            L"Password for the device at 127.0.0.1:");
  const HWND edit = ::GetDlgItem(prompt, win32::kPasswordEditId);
  EXPECT_TRUE(::GetWindowLongW(edit, GWL_STYLE) & ES_PASSWORD);
  DWORD_PTR ignored = 0;
  ::SendMessageTimeoutW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"sesame"), SMTO_NORMAL,
                        kReplyMs, &ignored);
  ::PostMessageW(edit, WM_KEYDOWN, VK_RETURN, 1);
  ::PostMessageW(edit, WM_KEYUP, VK_RETURN, 1 | (3u << 30));
  // The device waits 10 s for the answer; the prompt is gone, and the update done, long before.
  EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(prompt) || !::IsWindowVisible(prompt); }, 2000))
      << "the prompt stayed after Return";
  ASSERT_TRUE(program_.WaitForLog(kUpdated, 4000)) << Utf8(program_.LogText());

  // Asked once for the session: the next run for the address goes through without a prompt.
  bool prompted = false;
  program_.ClickFlash();
  ASSERT_TRUE(WaitUntil([&] {
    prompted = prompted || TopLevelOf(program_.ProcessId(), L"#32770") != nullptr;
    return CountOf(program_.LogText(), kUpdated) == 2;
  })) << Utf8(program_.LogText());
  EXPECT_FALSE(prompted);

  // A device at the same address that refuses it: the password is forgotten, the next run asks.
  Device refusing({"--password", "other", "--auth-fail"});
  AimAt(file, refusing.Port());
  program_.ClickFlash();
  ASSERT_TRUE(program_.WaitForLog(L"Device refused the password")) << Utf8(program_.LogText());
  ASSERT_TRUE(program_.WaitIdle());
  program_.ClickFlash();
  prompt = WaitForTopLevel(program_.ProcessId(), L"Device password");
  ASSERT_NE(prompt, nullptr) << Utf8(program_.LogText());
  const HWND asked = ::GetDlgItem(prompt, win32::kPasswordEditId);
  EXPECT_EQ(TextOf(asked), L"") << "nothing kept to offer";
  ::PostMessageW(prompt, WM_COMMAND, IDCANCEL, 0);
  EXPECT_TRUE(program_.WaitForLog(L"No password given: the device requires one"))
      << Utf8(program_.LogText());
  EXPECT_EQ(program_.LogText().find(L"sesame"), std::wstring::npos);
}

// A file held by another program cannot be opened for sending: the error prompt.
// Escape is the close box's twin in the task dialog; Wine's task dialog does not act on a
// posted Escape, so the close box stands for both here.
enum class Answer { OkButton, CloseBox, AbortButton };

struct PromptCase {
  const char* name;
  Answer answer;
};

class HeldFilePrompt : public WindowFlash, public ::testing::WithParamInterface<PromptCase> {};

TEST_P(HeldFilePrompt, ReachesThePromptAndGoesOnOrEnds) {
  const std::string file = dir_.WriteFile("held.bin", DeviceImage(1460));
  // Readers may share it (the digest pass reads), the send stream may not.
  const HANDLE held = ::CreateFileW(Wide(file).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  AimAt(file, "9");
  program_.ClickFlash();

  HWND prompt = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (prompt = TopLevelOf(program_.ProcessId(), L"#32770")); }));
  EXPECT_EQ(TextOf(prompt), L"zelkora-flash");
  std::wstring shown;
  ::EnumChildWindows(
      prompt,
      [](HWND child, LPARAM into) -> BOOL {
        *reinterpret_cast<std::wstring*>(into) += TextOf(child) + L"|";
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&shown));
  const std::wstring text = L"Unable to open file \"" + Wide(file) +
                            L"\": it is in use by another program.\r\n\r\nPress OK to ignore and "
                            L"risk data corruption.\r\n"
                            L"Press Abort to kill the program.";
  EXPECT_NE(shown.find(text), std::wstring::npos) << Utf8(shown);
  EXPECT_NE(shown.find(L"|&OK|"), std::wstring::npos) << Utf8(shown);
  EXPECT_NE(shown.find(L"|&Abort|"), std::wstring::npos) << Utf8(shown);

  switch (GetParam().answer) {
    case Answer::OkButton:
      ::PostMessageW(prompt, TDM_CLICK_BUTTON, IDOK, 0);
      break;
    case Answer::AbortButton:
      ::PostMessageW(prompt, TDM_CLICK_BUTTON, IDABORT, 0);
      break;
    case Answer::CloseBox:
      ::PostMessageW(prompt, WM_SYSCOMMAND, SC_CLOSE, 0);
      break;
  }
  if (GetParam().answer == Answer::AbortButton) {
    EXPECT_EQ(program_.WaitForExit(), 0);
    ::CloseHandle(held);
    return;
  }
  ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(prompt); }));
  EXPECT_EQ(CountOf(program_.LogText(), kFlashWith), 1);
  ::CloseHandle(held);

  // The window works as before: the next run goes through.
  Device device({"--once"});
  ASSERT_FALSE(device.Port().empty()) << device.Said();
  AimAt(file, device.Port());
  program_.ClickFlash();
  EXPECT_TRUE(program_.WaitForLog(kUpdated)) << Utf8(program_.LogText());
}

INSTANTIATE_TEST_SUITE_P(Answers, HeldFilePrompt,
                         ::testing::Values(PromptCase{"Ok", Answer::OkButton},
                                           PromptCase{"CloseBox", Answer::CloseBox},
                                           PromptCase{"Abort", Answer::AbortButton}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zelkora::testing
