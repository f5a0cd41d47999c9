// Not a check: the window after a failed run, for the picture in docs/ that
// script/screenshot-windows --failed takes. The board breaks the connection a third of the way
// into the image; the window stays in front (so it shows no notice) until the script ends the
// session.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <cstdio>

#include "sim_device.h"
#include "support/temp_dir.h"
#include "window_driver.h"

namespace zelkora::testing {
namespace {

using win32::TControlId;
using win32::TShownPart;

TEST(RunEndPicture, DISABLED_AfterAFailedRun) {
  Device device({"--once", "--close-after", "100000"});
  ASSERT_FALSE(device.Port().empty());
  TempDir dir;
  const std::string file = dir.WriteFile("firmware.bin", DeviceImage(300000));
  WindowProgram program;
  ASSERT_NE(program.Window(), nullptr) << program.NoWindowReason();
  program.Type(TControlId::edFilename, file);
  program.Type(TControlId::edTargetTcpIp, "127.0.0.1");
  program.Type(TControlId::edTargetPort, device.Port());
  ::SetForegroundWindow(program.Window());
  program.ClickFlash();
  ASSERT_TRUE(WaitUntil([&] {
    return program.Shown(TShownPart::Running) == 0 &&
           program.Shown(TShownPart::BarState) == PBST_ERROR;
  })) << Utf8(program.LogText());
  std::puts("run ended");
  std::fflush(stdout);
  program.WaitForExit();
}

}  // namespace
}  // namespace zelkora::testing
