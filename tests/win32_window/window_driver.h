#pragma once

// Drives zelkora-flash.exe from a second program, as assistive tools and test robots do: finds
// its windows and controls by process and id, reads them with window messages, and gives
// input as posted mouse and key messages.

#include <windows.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/temp_dir.h"
#include "win32_window/shown_state.h"
#include "win32_window/tfm_main_flash_layout.h"

namespace zelkora::testing {

// Generous bounds: they only keep a broken program from hanging the suite.
inline constexpr int kWaitMs = 60000;
inline constexpr int kReplyMs = 30000;

// Polls until the condition holds or the bound has passed; true when it held.
bool WaitUntil(const std::function<bool()>& condition, int limit_ms = kWaitMs);

std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& wide);

// The text of any window, read with WM_GETTEXT (which waits while the program is busy).
std::wstring TextOf(HWND window);
std::wstring ClassOf(HWND window);
// A window's rectangle in its parent's client coordinates.
RECT RectInParent(HWND window);

// The first visible top-level window of the process with the class, or nullptr.
HWND TopLevelOf(DWORD process_id, const wchar_t* class_name);

// Environment variables for the program, set in addition to the driver's own.
using Environment = std::vector<std::pair<std::wstring, std::wstring>>;

class WindowProgram {
 public:
  // Starts zelkora-flash.exe and waits for its window. Its APPDATA is a folder of its own
  // (app_data, else a fresh one), so no test sees another's kept inputs or a developer's.
  explicit WindowProgram(Environment environment = {},
                         const std::filesystem::path* app_data = nullptr);
  ~WindowProgram();
  WindowProgram(const WindowProgram&) = delete;
  WindowProgram& operator=(const WindowProgram&) = delete;

  HWND Window() const { return window_; }
  // Why no window appeared, for a test's message.
  std::string NoWindowReason() const;
  DWORD ProcessId() const { return process_.dwProcessId; }
  DWORD ThreadId() const { return process_.dwThreadId; }
  HWND Control(win32::TControlId id) const;
  const std::filesystem::path& AppData() const { return app_data_; }
  std::filesystem::path InputsFile() const { return app_data_ / "Zelkora" / "zelkora-flash.ini"; }
  // Sends WM_NULL and waits up to limit_ms for the answer: true when it came. slowest_ms
  // takes the time it took when that was longer.
  bool Answers(int limit_ms, DWORD* slowest_ms) const;

  // Replaces an input's text the way typing does: select all, then one character at a time.
  void Type(win32::TControlId id, const std::string& utf8);
  // Points a run at a device on 127.0.0.1: the image file and the device's port typed in.
  // Every fresh program draws the same sequence of random ports, so programs of tests that
  // run side by side would draw the same ones: a run gets a free port of its own, unless the
  // drawing is what the test is about.
  void AimAt(const std::string& file, const std::string& port, bool draw_local_port = false);
  int BarPosition() const;
  // Appends typed text at the end of the log.
  void TypeAtEnd(HWND edit, const std::wstring& text);
  // A mouse click on the control's middle, as posted input.
  void Click(HWND control) const;
  void ClickFlash() const { Click(Control(win32::TControlId::btnFlash)); }
  std::wstring LogText() const { return TextOf(Control(win32::TControlId::mmoLog)); }
  // Waits until the log holds the text; false after the bound.
  bool WaitForLog(const std::wstring& text, int limit_ms = kWaitMs) const;
  // Waits until the program takes a message again (a flash run has ended).
  bool WaitIdle() const;
  // What the window says it last set on its bar, its taskbar button and in the notification
  // area (-2 when it did not answer), and the text of its last notice.
  LRESULT Shown(win32::TShownPart part) const;
  std::wstring NoticeText() const;

  // Waits for the process to end; its exit code, or -1 when it did not end within the bound.
  int WaitForExit(int limit_ms = kWaitMs);

 private:
  std::unique_ptr<TempDir> own_app_data_;
  std::filesystem::path app_data_;
  PROCESS_INFORMATION process_{};
  DWORD start_error_ = 0;  // why the last try to start the program failed
  HWND window_ = nullptr;
  bool ended_ = false;
};

// A window of the driver's own, on a thread of its own that takes its messages, as another
// program's window that the user moved to the front.
class OtherWindow {
 public:
  OtherWindow();
  ~OtherWindow();
  OtherWindow(const OtherWindow&) = delete;
  OtherWindow& operator=(const OtherWindow&) = delete;
  HWND Handle() const { return window_; }
  // Makes it the foreground window; true once it is.
  bool ToFront() const;

 private:
  std::thread thread_;
  HWND window_ = nullptr;
  DWORD thread_id_ = 0;
};

// A loopback TCP port that was free a moment ago, as text.
std::string FreeTcpPort();

// The log's lines without their time stamps (the first 13 characters of a stamped line).
std::vector<std::wstring> MessagesOf(const std::wstring& log);
int CountOf(const std::wstring& text, const std::wstring& part);

}  // namespace zelkora::testing
