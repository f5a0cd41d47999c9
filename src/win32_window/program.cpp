#include "win32_window/program.h"

#include <commctrl.h>

#include <memory>
#include <utility>

#include "frontend/board_discovery.h"
#include "win32_window/error_report.h"
#include "win32_window/main_window.h"
#include "win32_window/test_boards.h"

namespace zelkora::win32 {

int RunProgram(HINSTANCE instance, int show_command, const TProgramSteps& steps) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
  ::InitCommonControlsEx(&controls);

  std::unique_ptr<TfmMainFlash> fmMainFlash;
  TSocketLayerHold socket_layer(steps);
  auto release = [&] {
    fmMainFlash.reset();
    socket_layer.End();
  };
  // Ending from inside a report still releases the window and the socket layer.
  TErrorReport report(
      ShowErrorPromptUtf8,
      [&](int exit_code) {
        release();
        ::ExitProcess(static_cast<UINT>(exit_code));
      },
      ReportWindow());
  THandlerFailures::Attach(&report);

  try {
    socket_layer.Start();
    // The boards of the address list: the test's own when it names them, else the network's.
    TBoardBrowse browse = TestBoardBrowse();
    if (!browse) browse = DiscoveryBrowse();
    fmMainFlash = std::make_unique<TfmMainFlash>(instance, std::move(browse));
    fmMainFlash->Show(show_command);
  } catch (...) {
    const TReportResult result = report.Report(std::current_exception());
    release();
    THandlerFailures::Attach(nullptr);
    return StartupFailureExitCode(result);
  }

  MSG message{};
  int exit_code = 0;
  for (;;) {
    const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      exit_code = static_cast<int>(message.wParam);
      break;
    }
    if (got < 0) break;
    if (fmMainFlash->DropsInput(message)) continue;  // a run is going on
    // The dialog manager moves the focus with Tab and the arrow keys, as in any dialog.
    const HWND window = fmMainFlash->Handle();
    if (window == nullptr || !::IsDialogMessageW(window, &message)) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
    if (std::exception_ptr failure = THandlerFailures::Take()) report.Report(failure);
  }
  release();
  THandlerFailures::Attach(nullptr);
  return exit_code;
}

}  // namespace zelkora::win32
