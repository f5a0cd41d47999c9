/*
 * Starts a window program in a process of its own and operates it from outside with window
 * messages, so tests see what another program would see. The WindowProgram constructor builds an
 * environment, starts the process and polls for its main window; the later calls find a control by
 * id, then send or post messages to it. Sent messages carry a time limit and wait for the reply,
 * while clicks are posted and return at once. Results are therefore awaited by polling the log or
 * the window through WaitUntil. OtherWindow and the free functions at the end supply a rival
 * foreground window, a port and log parsing.
 */
#include "window_driver.h"

#include <winsock2.h>

#include <commctrl.h>

#include <algorithm>
#include <cwchar>
#include <filesystem>
#include <future>
#include <thread>
#include <tuple>

#include "child_program_win32.h"

namespace zelkora::testing {

bool WaitUntil(const std::function<bool()>& condition, int limit_ms) {
  // The condition is tested before the clock, so it runs at least once even with a limit of 0, and
  // once more after the last sleep. A slow condition can overrun the limit, because the clock is
  // read only between calls.
  const ULONGLONG end = ::GetTickCount64() + static_cast<ULONGLONG>(limit_ms);
  for (;;) {
    if (condition()) return true;
    if (::GetTickCount64() >= end) return false;
    ::Sleep(50);
  }
}

std::wstring Wide(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end())).wstring();
}

std::string Utf8(const std::wstring& wide) {
  const std::u8string text = std::filesystem::path(wide).u8string();
  return std::string(text.begin(), text.end());
}

std::wstring TextOf(HWND window) {
  DWORD_PTR length = 0;
  if (!::SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, kReplyMs, &length)) {
    return L"<no answer>";
  }
  // WM_GETTEXTLENGTH leaves out the terminating null, but the size given to WM_GETTEXT counts it.
  // For "abc" the length is 3, the buffer 4 and the count copied 3, to which the text is then cut.
  std::wstring text(length + 1, L'\0');
  DWORD_PTR got = 0;
  ::SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                        SMTO_NORMAL, kReplyMs, &got);
  text.resize(got);
  return text;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[256] = {};
  ::GetClassNameW(window, name, 256);
  return name;
}

RECT RectInParent(HWND window) {
  // MapWindowPoints takes the RECT as two points, top left and bottom right, hence the count of 2.
  RECT rect{};
  ::GetWindowRect(window, &rect);
  ::MapWindowPoints(HWND_DESKTOP, ::GetParent(window), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

HWND TopLevelOf(DWORD process_id, const wchar_t* class_name) {
  struct Search {
    DWORD process_id;
    const wchar_t* class_name;
    HWND found;
  } search{process_id, class_name, nullptr};
  ::EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        // The callback captures nothing, as EnumWindows takes a plain function pointer, so the
        // search travels through LPARAM. Returning FALSE ends the enumeration at the first match.
        auto* s = reinterpret_cast<Search*>(data);
        DWORD owner = 0;
        ::GetWindowThreadProcessId(window, &owner);
        if (owner == s->process_id && ::IsWindowVisible(window) &&
            ClassOf(window) == s->class_name) {
          s->found = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

namespace {

// The driver's environment with the additions, as CreateProcessW takes it.
std::wstring EnvironmentBlock(const Environment& additions) {
  std::vector<std::wstring> entries;
  wchar_t* own = ::GetEnvironmentStringsW();
  // The block is a run of null-terminated strings closed by an empty one, so each step skips the
  // text and its null.
  for (const wchar_t* entry = own; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
    const std::wstring text = entry;
    const bool replaced = std::any_of(additions.begin(), additions.end(), [&](const auto& add) {
      // Names are compared without case and with the "=" included: APPDATA replaces "AppData=..."
      // but leaves "LOCALAPPDATA=..." alone, and PATH does not match "PATHEXT=...".
      return ::_wcsnicmp(text.c_str(), (add.first + L"=").c_str(), add.first.size() + 1) == 0;
    });
    if (!replaced) entries.push_back(text);
  }
  ::FreeEnvironmentStringsW(own);
  for (const auto& [name, value] : additions)
    entries.push_back(name + L"=" + value);
  std::wstring block;
  for (const std::wstring& entry : entries)
    block += entry + L'\0';
  // The extra null ends the whole block: A=1 and B=2 become "A=1\0B=2\0\0".
  block += L'\0';
  return block;
}

}  // namespace

WindowProgram::WindowProgram(Environment environment, const std::filesystem::path* app_data) {
  if (app_data != nullptr) {
    app_data_ = *app_data;
  } else {
    own_app_data_ = std::make_unique<TempDir>();
    app_data_ = own_app_data_->Path();
  }
  environment.emplace_back(L"APPDATA", app_data_.wstring());
  std::wstring block = EnvironmentBlock(environment);
  const std::wstring program = Wide(ProgramPath(ZF_WINDOW_PROGRAM));
  // CreateProcessW may write into its command line, so this is a mutable string. The quotes keep a
  // path with spaces as one argument.
  std::wstring line = L"\"" + program + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // Under Wine a start now and then fails at once while other programs start beside it; a
  // later try succeeds.
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE,
                         CREATE_UNICODE_ENVIRONMENT, block.data(), nullptr, &startup, &process_))
      break;
    start_error_ = ::GetLastError();
    // A null hProcess is how the other methods recognise a program that never started, so a failed
    // try must leave none behind.
    process_ = {};
    ::Sleep(200);
  }
  if (process_.hProcess == nullptr) return;
  WaitUntil([&] {
    // The wait also stops when the process ends, so an early exit is reported at once instead of
    // after the full bound. window_ is then null and NoWindowReason can read the exit code.
    window_ = TopLevelOf(ProcessId(), L"TfmMainFlash");
    return window_ != nullptr || ::WaitForSingleObject(process_.hProcess, 0) == WAIT_OBJECT_0;
  });
}

WindowProgram::~WindowProgram() {
  if (process_.hProcess == nullptr) return;
  // TerminateProcess returns before the process is gone. The wait after it lets the program end
  // before own_app_data_ is destroyed, which happens after this body.
  if (!ended_ && ::WaitForSingleObject(process_.hProcess, 0) != WAIT_OBJECT_0) {
    ::TerminateProcess(process_.hProcess, 1);
    ::WaitForSingleObject(process_.hProcess, kWaitMs);
  }
  ::CloseHandle(process_.hThread);
  ::CloseHandle(process_.hProcess);
}

std::string WindowProgram::NoWindowReason() const {
  if (process_.hProcess == nullptr)
    return "the program did not start (error " + std::to_string(start_error_) + ")";
  DWORD code = 0;
  if (::WaitForSingleObject(process_.hProcess, 0) == WAIT_OBJECT_0 &&
      ::GetExitCodeProcess(process_.hProcess, &code)) {
    return "no window appeared; the program ended with exit code " + std::to_string(code);
  }
  return "no window appeared in time";
}

// EnumChildWindows also visits nested children, which GetDlgItem would not. It needs a window in
// window_: given null, it goes through the top-level windows instead.
HWND WindowProgram::Control(win32::TControlId id) const {
  struct Search {
    int id;
    HWND found;
  } search{static_cast<int>(id), nullptr};
  ::EnumChildWindows(
      window_,
      [](HWND child, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        if (::GetDlgCtrlID(child) != s->id) return TRUE;
        s->found = child;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

void WindowProgram::Type(win32::TControlId id, const std::string& utf8) {
  HWND edit = Control(id);
  // A combo box is typed into through its edit.
  if (const HWND inner = ::FindWindowExW(edit, nullptr, L"Edit", nullptr)) edit = inner;
  // Selecting everything and sending a backspace empties the field even when the new text is
  // empty. Each message is answered before the next is sent, which keeps the characters in order.
  DWORD_PTR ignored = 0;
  ::SendMessageTimeoutW(edit, EM_SETSEL, 0, -1, SMTO_NORMAL, kReplyMs, &ignored);
  ::SendMessageTimeoutW(edit, WM_CHAR, VK_BACK, 0, SMTO_NORMAL, kReplyMs, &ignored);
  for (const wchar_t c : Wide(utf8)) {
    ::SendMessageTimeoutW(edit, WM_CHAR, c, 1, SMTO_NORMAL, kReplyMs, &ignored);
  }
}

void WindowProgram::AimAt(const std::string& file, const std::string& port, bool draw_local_port) {
  Type(win32::TControlId::edFilename, file);
  Type(win32::TControlId::edTargetTcpIp, "127.0.0.1");
  Type(win32::TControlId::edTargetPort, port);
  // With draw_local_port the check box and the local port field stay as they are.
  if (draw_local_port) return;
  DWORD_PTR ignored = 0;
  ::SendMessageTimeoutW(Control(win32::TControlId::cbxPortLocalRandom), BM_SETCHECK, BST_UNCHECKED,
                        0, SMTO_NORMAL, kReplyMs, &ignored);
  Type(win32::TControlId::edPortLocal, FreeTcpPort());
}

int WindowProgram::BarPosition() const {
  DWORD_PTR position = 0;
  ::SendMessageTimeoutW(Control(win32::TControlId::pbr), PBM_GETPOS, 0, 0, SMTO_NORMAL, kReplyMs,
                        &position);
  return static_cast<int>(position);
}

void WindowProgram::TypeAtEnd(HWND edit, const std::wstring& text) {
  // A start of -1 drops the selection, so the typed characters replace nothing.
  DWORD_PTR ignored = 0;
  ::SendMessageTimeoutW(edit, EM_SETSEL, -1, -1, SMTO_NORMAL, kReplyMs, &ignored);
  for (const wchar_t c : text) {
    ::SendMessageTimeoutW(edit, WM_CHAR, c, 1, SMTO_NORMAL, kReplyMs, &ignored);
  }
}

void WindowProgram::Click(HWND control) const {
  RECT client{};
  ::GetClientRect(control, &client);
  // The client rectangle starts at 0,0, so half of right and bottom is the middle: 80 by 24 gives
  // 40,12. Posting keeps the driver from blocking while the program handles the click.
  const LPARAM middle = MAKELPARAM(client.right / 2, client.bottom / 2);
  ::PostMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, middle);
  ::PostMessageW(control, WM_LBUTTONUP, 0, middle);
}

bool WindowProgram::WaitForLog(const std::wstring& text, int limit_ms) const {
  // Text from an earlier run matches too; to await a repeat, poll CountOf instead.
  return WaitUntil([&] { return LogText().find(text) != std::wstring::npos; }, limit_ms);
}

bool WindowProgram::Answers(int limit_ms, DWORD* slowest_ms) const {
  DWORD_PTR ignored = 0;
  const ULONGLONG start = ::GetTickCount64();
  const LRESULT answered = ::SendMessageTimeoutW(window_, WM_NULL, 0, 0, SMTO_NORMAL,
                                                 static_cast<UINT>(limit_ms), &ignored);
  const DWORD took = static_cast<DWORD>(::GetTickCount64() - start);
  // Keeps a running maximum, so the caller must initialise it: from 40, a call of 25 ms leaves 40
  // and one of 60 ms makes it 60. A call that timed out counts as well.
  if (slowest_ms != nullptr && took > *slowest_ms) *slowest_ms = took;
  return answered != 0;
}

bool WindowProgram::WaitIdle() const {
  DWORD_PTR ignored = 0;
  return ::SendMessageTimeoutW(window_, WM_NULL, 0, 0, SMTO_NORMAL, kWaitMs, &ignored) != 0;
}

LRESULT WindowProgram::Shown(win32::TShownPart part) const {
  DWORD_PTR answer = 0;
  if (!::SendMessageTimeoutW(window_, win32::kShownStateMessage, static_cast<WPARAM>(part), 0,
                             SMTO_NORMAL, kReplyMs, &answer)) {
    return -2;
  }
  return static_cast<LRESULT>(answer);
}

std::wstring WindowProgram::NoticeText() const {
  // EnumWindows does not list message-only windows, so this walks the children of HWND_MESSAGE,
  // each search resuming after the previous window. The owner check skips notices of other
  // programs running side by side.
  for (HWND window = nullptr;
       (window = ::FindWindowExW(HWND_MESSAGE, window, win32::kNoticeWindowClass, nullptr));) {
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    if (owner == ProcessId()) return TextOf(window);
  }
  return L"<no notice window>";
}

int WindowProgram::WaitForExit(int limit_ms) {
  if (process_.hProcess == nullptr) return -1;
  if (::WaitForSingleObject(process_.hProcess, static_cast<DWORD>(limit_ms)) != WAIT_OBJECT_0) {
    return -1;
  }
  // Tells the destructor that there is nothing left to terminate.
  ended_ = true;
  DWORD code = 0;
  ::GetExitCodeProcess(process_.hProcess, &code);
  return static_cast<int>(code);
}

OtherWindow::OtherWindow() {
  std::promise<std::pair<HWND, DWORD>> made;
  std::future<std::pair<HWND, DWORD>> window = made.get_future();
  // A window's messages go to the thread that created it, so creation, loop and destruction all
  // happen here. The constructor blocks on the future until the handle and thread id are known.
  thread_ = std::thread([&made] {
    const HWND own =
        ::CreateWindowExW(0, L"STATIC", L"Another program", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40,
                          40, 320, 200, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    // Set even when creation failed, or the constructor would wait forever. The thread then ends,
    // and the destructor only joins it.
    made.set_value({own, ::GetCurrentThreadId()});
    if (own == nullptr) return;
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
      // A message posted to the thread has no window, so DispatchMessageW could not deliver it; it
      // is handled here.
      if (message.hwnd == nullptr && message.message == WM_APP) {
        ::SetForegroundWindow(own);
        continue;
      }
      ::DispatchMessageW(&message);
    }
    ::DestroyWindow(own);
  });
  std::tie(window_, thread_id_) = window.get();
}

OtherWindow::~OtherWindow() {
  // WM_QUIT makes GetMessageW return 0, which ends the loop and lets the join finish.
  if (window_ != nullptr) ::PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
  thread_.join();
}

bool OtherWindow::ToFront() const {
  if (window_ == nullptr) return false;
  // From its own thread, as a program brings its own window forward.
  ::PostThreadMessageW(thread_id_, WM_APP, 0, 0);
  // The request is handled on the other thread and the system may refuse it, so the result is
  // polled.
  return WaitUntil([&] { return ::GetForegroundWindow() == window_; });
}

std::string FreeTcpPort() {
  WSADATA data;
  ::WSAStartup(MAKEWORD(2, 2), &data);
  const SOCKET probe = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays 0, which asks the system to choose a free one; getsockname then tells which. If
  // either call fails, the result is "0".
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int size = sizeof address;
  int port = 0;
  if (::bind(probe, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
      ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  ::closesocket(probe);
  ::WSACleanup();
  return std::to_string(port);
}

std::vector<std::wstring> MessagesOf(const std::wstring& log) {
  std::vector<std::wstring> lines;
  std::size_t start = 0;
  // Only text closed by a line break becomes a line; an unfinished last line is left out.
  for (std::size_t end; (end = log.find(L"\r\n", start)) != std::wstring::npos; start = end + 2) {
    const std::wstring line = log.substr(start, end - start);
    // Shorter lines carry no stamp and stay whole, such as the empty first line of the log.
    lines.push_back(line.size() >= 13 ? line.substr(13) : line);
  }
  return lines;
}

// Matches do not overlap: "aa" occurs twice in "aaaa" and once in "aaa". The part must not be
// empty, as the search would then never advance.
int CountOf(const std::wstring& text, const std::wstring& part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::wstring::npos;
       at = text.find(part, at + part.size())) {
    ++count;
  }
  return count;
}

}  // namespace zelkora::testing
