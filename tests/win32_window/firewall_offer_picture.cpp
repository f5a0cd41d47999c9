// Not a check: the firewall offer over the window for the picture in docs/, which
// script/screenshot-firewall-offer takes. Wine's firewall tells nothing, so the window never
// offers by itself there: after a run whose device never connected back, the line Windows adds
// where no rule allows the connection is put into the log, and the offer is shown over the
// window from here, until the script ends the session.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <string>
#include <thread>

#include "child_program_win32.h"
#include "support/temp_dir.h"
#include "win32_window/firewall_offer.h"
#include "window_driver.h"

namespace zelkora::testing {
namespace {

using win32::TControlId;

TEST(FirewallOfferPicture, DISABLED_OfferOverTheWindow) {
  const std::string listening = "listening for invitations on 127.0.0.1:";
  ChildProgram device(
      {ProgramPath(ZF_SIM_PROGRAM), "--port", "0", "--zero-delay", "--never-connect"});
  std::string line;
  while (device.ReadLine(&line) && line.rfind(listening, 0) != 0) {
  }
  ASSERT_EQ(line.rfind(listening, 0), 0u);
  TempDir dir;
  std::string image = ImageBytes(300000);
  image[3] = 0;
  const std::string file = dir.WriteFile("firmware.bin", image);

  WindowProgram program;
  ASSERT_NE(program.Window(), nullptr) << program.NoWindowReason();
  program.Type(TControlId::edFilename, file);
  program.Type(TControlId::edTargetTcpIp, "127.0.0.1");
  program.Type(TControlId::edTargetPort, line.substr(listening.size()));
  program.ClickFlash();
  ASSERT_TRUE(program.WaitForLog(L"(is a firewall blocking it?)"));
  ASSERT_TRUE(program.WaitIdle());

  std::wstring log = program.LogText();
  while (log.size() >= 2 && log.compare(log.size() - 2, 2, L"\r\n") == 0)
    log.resize(log.size() - 2);
  const std::size_t last = log.rfind(L"\r\n");
  const std::wstring stamp = log.substr(last == std::wstring::npos ? 0 : last + 2, 12);
  log += L"\r\n" + stamp +
         L" Windows Firewall blocks incoming connections to zelkora-flash.exe on Private "
         L"networks (no rule allows them); the board cannot connect back.";
  DWORD_PTR ignored = 0;
  ::SendMessageTimeoutW(program.Control(TControlId::mmoLog), WM_SETTEXT, 0,
                        reinterpret_cast<LPARAM>(log.c_str()), SMTO_NORMAL, kReplyMs, &ignored);
  ::SendMessageTimeoutW(program.Control(TControlId::mmoLog), EM_SCROLLCARET, 0, 0, SMTO_NORMAL,
                        kReplyMs, &ignored);

  std::thread announce([] {
    if (WaitUntil([] { return ::FindWindowW(nullptr, win32::kFirewallOfferTitle) != nullptr; })) {
      std::puts("offer shown");
      std::fflush(stdout);
    }
  });
  // The common controls the window has loaded, the task dialog among them.
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  ::InitCommonControlsEx(&controls);
  win32::AskToAllowThroughFirewall(program.Window(), L"zelkora-flash.exe");
  announce.join();
}

}  // namespace
}  // namespace zelkora::testing
