// Helper for bench/run-windows: one flash from the Win32 window under Wine, timed from the
// click on Flash to the log's last line, with the log's pace at its start and at its end.
//
//   win32_window_bench WINDOW_EXE IMAGE PORT
//       starts the window (APPDATA in a folder of its own), fills in the image, 127.0.0.1,
//       the port and verbose, clicks Flash and follows the log's line count. Prints one line:
//       "seconds lines early_lines_per_s late_lines_per_s", the paces over the first quarter
//       of the lines (from the twentieth on) and over the last; exits 1 when the run did not end
//       with the reboot line.
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "win32_window/tfm_main_flash_layout.h"

namespace {

using zelkora::win32::TControlId;

constexpr UINT kReplyMs = 30000;

struct Search {
  DWORD process;
  HWND found;
};

HWND MainWindow(DWORD process) {
  Search search{process, nullptr};
  ::EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        DWORD owner = 0;
        ::GetWindowThreadProcessId(window, &owner);
        wchar_t name[64] = {};
        ::GetClassNameW(window, name, 64);
        if (owner != s->process || !::IsWindowVisible(window) ||
            std::wstring(name) != L"TfmMainFlash") {
          return TRUE;
        }
        s->found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND Control(HWND window, TControlId id) {
  struct ById {
    int id;
    HWND found;
  } search{static_cast<int>(id), nullptr};
  ::EnumChildWindows(
      window,
      [](HWND child, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<ById*>(data);
        if (::GetDlgCtrlID(child) != s->id) return TRUE;
        s->found = child;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

LRESULT Send(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  DWORD_PTR result = 0;
  ::SendMessageTimeoutW(window, message, wparam, lparam, SMTO_NORMAL, kReplyMs, &result);
  return static_cast<LRESULT>(result);
}

std::wstring TextOf(HWND window) {
  std::wstring text(static_cast<std::size_t>(Send(window, WM_GETTEXTLENGTH, 0, 0)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      Send(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()))));
  return text;
}

struct Sample {
  double seconds;
  long lines;
};

// Lines per second between the samples where the count passed the two marks.
double Pace(const std::vector<Sample>& samples, long from, long to) {
  const Sample* a = nullptr;
  const Sample* b = nullptr;
  for (const Sample& s : samples) {
    if (a == nullptr && s.lines >= from) a = &s;
    if (b == nullptr && s.lines >= to) b = &s;
  }
  if (a == nullptr || b == nullptr || b->seconds <= a->seconds) return 0;
  return static_cast<double>(b->lines - a->lines) / (b->seconds - a->seconds);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: win32_window_bench WINDOW_EXE IMAGE PORT\n");
    return 2;
  }
  wchar_t temp[MAX_PATH] = {};
  ::GetTempPathW(MAX_PATH, temp);
  const std::wstring app_data =
      std::wstring(temp) + L"zelkora-bench-" + std::to_wstring(::GetCurrentProcessId());
  ::CreateDirectoryW(app_data.c_str(), nullptr);
  ::SetEnvironmentVariableW(L"APPDATA", app_data.c_str());

  std::wstring line = L"\"" + std::wstring(argv[1]) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(argv[1], line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
    std::fprintf(stderr, "win32_window_bench: cannot start the window\n");
    return 1;
  }
  HWND window = nullptr;
  for (int i = 0; i < 600 && window == nullptr; ++i) {
    if (::WaitForSingleObject(process.hProcess, 50) == WAIT_OBJECT_0) break;
    window = MainWindow(process.dwProcessId);
  }
  if (window == nullptr) {
    std::fprintf(stderr, "win32_window_bench: no window\n");
    ::TerminateProcess(process.hProcess, 1);
    return 1;
  }
  Send(Control(window, TControlId::edFilename), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argv[2]));
  Send(Control(window, TControlId::edTargetTcpIp), WM_SETTEXT, 0,
       reinterpret_cast<LPARAM>(L"127.0.0.1"));
  Send(Control(window, TControlId::edTargetPort), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argv[3]));
  Send(Control(window, TControlId::cbxVerbose), BM_SETCHECK, BST_CHECKED, 0);
  const HWND memo = Control(window, TControlId::mmoLog);
  const HWND flash = Control(window, TControlId::btnFlash);

  LARGE_INTEGER frequency, start, now;
  ::QueryPerformanceFrequency(&frequency);
  auto seconds = [&] {
    ::QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart - start.QuadPart) /
           static_cast<double>(frequency.QuadPart);
  };
  RECT client{};
  ::GetClientRect(flash, &client);
  const LPARAM middle = MAKELPARAM(client.right / 2, client.bottom / 2);
  ::QueryPerformanceCounter(&start);
  ::PostMessageW(flash, WM_LBUTTONDOWN, MK_LBUTTON, middle);
  ::PostMessageW(flash, WM_LBUTTONUP, 0, middle);

  // The run has ended when the count stood still for a while and the text holds the end.
  std::vector<Sample> samples;
  long last_count = 0;
  double last_change = 0;
  bool ended = false;
  while (!ended && seconds() < 900) {
    ::Sleep(100);
    const long count = static_cast<long>(Send(memo, EM_GETLINECOUNT, 0, 0));
    const double at = seconds();
    samples.push_back({at, count});
    if (count != last_count) {
      last_count = count;
      last_change = at;
    } else if (at - last_change > 2.0) {
      const std::wstring text = TextOf(memo);
      ended = text.find(L"*** device will reboot  ***") != std::wstring::npos ||
              text.find(L"Update failed") != std::wstring::npos || at - last_change > 60;
    }
  }
  const std::wstring text = TextOf(memo);
  const bool updated = text.find(L"*** device will reboot  ***") != std::wstring::npos;
  Send(window, WM_CLOSE, 0, 0);
  ::WaitForSingleObject(process.hProcess, 30000);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  std::printf("%.3f %ld %.0f %.0f\n", last_change, last_count,
              Pace(samples, last_count / 20, last_count / 4),
              Pace(samples, last_count * 3 / 4, last_count));
  std::wstring kept = app_data + L"\\Zelkora\\zelkora-flash.ini";
  ::DeleteFileW(kept.c_str());
  ::RemoveDirectoryW((app_data + L"\\Zelkora").c_str());
  ::RemoveDirectoryW(app_data.c_str());
  if (!updated) std::fprintf(stderr, "win32_window_bench: the run did not end updated\n");
  return updated ? 0 : 1;
}
