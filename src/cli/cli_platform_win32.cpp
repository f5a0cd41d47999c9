#include <io.h>
#include <windows.h>

#include <shellapi.h>

#include <climits>
#include <cstdlib>

#include "cli/cli_platform.h"
#include "cli/secret_text.h"
#include "net/utf16_win32.h"

namespace zelkora::cli {

namespace {

// The console's input mode before the echo went off, for the control handler to put back:
// the mode belongs to the console and would outlive the program.
HANDLE g_quiet_console = nullptr;
DWORD g_saved_mode = 0;

BOOL WINAPI RestoreOnControl(DWORD) {
  if (g_quiet_console != nullptr) ::SetConsoleMode(g_quiet_console, g_saved_mode);
  return FALSE;  // the default handling goes on and ends the program
}

class EchoOff {
 public:
  explicit EchoOff(HANDLE console) {
    DWORD mode = 0;
    if (::GetConsoleMode(console, &mode) == 0) return;
    g_saved_mode = mode;
    g_quiet_console = console;
    ::SetConsoleCtrlHandler(RestoreOnControl, TRUE);
    if (::SetConsoleMode(console, (mode | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT) &
                                      ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) == 0) {
      Restore();
      return;
    }
    active_ = true;
  }
  ~EchoOff() {
    if (active_) Restore();
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;
  bool active() const { return active_; }

 private:
  void Restore() {
    ::SetConsoleMode(g_quiet_console, g_saved_mode);
    ::SetConsoleCtrlHandler(RestoreOnControl, FALSE);
    g_quiet_console = nullptr;
  }

  bool active_ = false;
};

void WipeWide(std::wstring& text) {
  text.resize(text.capacity());
  volatile wchar_t* units = text.data();
  for (std::size_t i = 0; i < text.size(); ++i)
    units[i] = 0;
  text.clear();
}

}  // namespace

// argv holds the arguments in the ANSI code page; the wide command line has them whole.
std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> args;
  args.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i)
    args.push_back(Utf8(wide[i]));
  ::LocalFree(wide);
  return args;
}

// A closed pipe already shows as a failed write here; only the console needs telling.
void PrepareStandardOutputs() {
  ::SetConsoleOutputCP(CP_UTF8);
}

// _isatty also holds for the NUL device; only a console counts here.
bool IsTerminal(int fd) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const unsigned chunk = size > INT_MAX ? INT_MAX : static_cast<unsigned>(size);
    const int written = _write(fd, data, chunk);
    if (written <= 0) return false;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// The C runtime's narrow environment is in the ANSI code page; the wide one has the value whole.
std::optional<std::string> EnvironmentText(const char* name) {
  const std::wstring wide_name = Utf16(name);
  const wchar_t* value = ::_wgetenv(wide_name.c_str());
  if (value == nullptr) return std::nullopt;
  return Utf8(value);
}

// Ctrl-C ends the console's read by itself; the wake handle is not needed here.
std::optional<std::string> ReadHiddenLine(int in_fd, int out_fd, std::string_view prompt,
                                          std::size_t max_size, TSocketHandle /*wake*/) {
  const auto console = reinterpret_cast<HANDLE>(_get_osfhandle(in_fd));
  if (console == INVALID_HANDLE_VALUE) return std::nullopt;
  const EchoOff echo_off(console);
  if (!echo_off.active()) return std::nullopt;
  WriteAll(out_fd, prompt.data(), prompt.size());

  // The console hands over UTF-16; a unit at a time keeps the line in one reserved buffer.
  std::wstring typed;
  typed.reserve(max_size + 1);
  bool ended = false;
  for (;;) {
    wchar_t unit = 0;
    DWORD count = 0;
    if (::ReadConsoleW(console, &unit, 1, &count, nullptr) == 0 || count == 0) {
      ended = true;
      break;
    }
    if (unit == L'\n') break;
    if (unit == L'\r') continue;
    if (typed.size() < max_size + 1) typed.push_back(unit);
  }
  WriteAll(out_fd, "\r\n", 2);
  std::optional<std::string> line;
  if (!ended) {
    std::string utf8 = Utf8(typed);
    // Too long: cut to one byte past the limit, so that the run can say so.
    if (utf8.size() > max_size + 1) utf8.resize(max_size + 1);
    line = utf8;
    WipeString(utf8);
  }
  WipeWide(typed);
  return line;
}

}  // namespace zelkora::cli
