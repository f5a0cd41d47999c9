/*
 * Starts a child process with its output on two pipes and gathers what it prints. The constructor
 * builds one quoted command line, and a thread drains standard error from then on. Standard output
 * is read on demand by ReadLine, then to its end by a second thread in Finish. Finish joins both
 * threads, so call it before relying on the complete texts; the destructor calls it if nobody has.
 */
#include "child_program_win32.h"

#include <filesystem>

namespace zelkora::testing {
namespace {

std::wstring Wide(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end())).wstring();
}

// One argument as the C runtime and CommandLineToArgvW split it again.
void AppendQuoted(std::wstring& line, const std::wstring& arg) {
  // An empty argument needs its quotes too, or it would vanish from the line and shift those after
  // it.
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  // Counts the backslashes held back until the next character shows whether to double them: for
  // a\"b the quote finds one waiting, so 2 * 1 + 1 = 3 go out before it.
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes double only before a quote, which is escaped itself.
    line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(2 * backslashes, L'\\');  // before the closing quote
  line += L'"';
}

std::string Utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

void ReadAll(HANDLE pipe, std::string& into) {
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0)
    into.append(buffer, got);
}

}  // namespace

std::string ProgramPath(const std::string& built) {
  using ToDos = LPWSTR(CDECL*)(LPCSTR);
  // Looked up at run time because only Wine exports this function; elsewhere the path goes
  // straight to the conversion at the end.
  const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
  const FARPROC found =
      kernel != nullptr ? ::GetProcAddress(kernel, "wine_get_dos_file_name") : nullptr;
  const auto to_dos = reinterpret_cast<ToDos>(reinterpret_cast<void*>(found));
  if (to_dos != nullptr && !built.empty() && built.front() == '/') {
    if (LPWSTR dos = to_dos(built.c_str())) {
      const std::string path = Utf8(dos);
      ::HeapFree(::GetProcessHeap(), 0, dos);
      return path;
    }
  }
  return Utf8(std::filesystem::path(Wide(built)).make_preferred());
}

ChildProgram::ChildProgram(const std::vector<std::string>& argv) {
  std::wstring line;
  for (const std::string& arg : argv) {
    if (!line.empty()) line += L' ';
    AppendQuoted(line, Wide(arg));
  }

  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE out_write = nullptr;
  HANDLE err_write = nullptr;
  if (!::CreatePipe(&out_pipe_, &out_write, &inherit, 0)) return;
  if (!::CreatePipe(&err_pipe_, &err_write, &inherit, 0)) {
    ::CloseHandle(out_write);
    return;
  }
  // Only the writing ends go to the child.
  ::SetHandleInformation(out_pipe_, HANDLE_FLAG_INHERIT, 0);
  ::SetHandleInformation(err_pipe_, HANDLE_FLAG_INHERIT, 0);
  const HANDLE nul = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   &inherit, OPEN_EXISTING, 0, nullptr);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nul;
  startup.hStdOutput = out_write;
  startup.hStdError = err_write;
  PROCESS_INFORMATION info{};
  // CreateProcessW may write into the command line, so it gets the string's own mutable buffer.
  if (::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                       nullptr, &startup, &info)) {
    process_ = info.hProcess;
    ::CloseHandle(info.hThread);
  }
  // The child holds its own copies; the pipes end when it does.
  ::CloseHandle(out_write);
  ::CloseHandle(err_write);
  if (nul != INVALID_HANDLE_VALUE) ::CloseHandle(nul);
  // Without this thread a child that fills the error pipe would block while the caller waits in
  // ReadLine. err_ is the thread's to write until Finish joins it.
  if (process_ != nullptr) err_reader_ = std::thread([this] { ReadAll(err_pipe_, err_); });
}

ChildProgram::~ChildProgram() {
  if (process_ != nullptr) Finish(0);
  if (out_pipe_ != nullptr) ::CloseHandle(out_pipe_);
  if (err_pipe_ != nullptr) ::CloseHandle(err_pipe_);
}

bool ChildProgram::ReadMore() {
  char buffer[4096];
  DWORD got = 0;
  if (!::ReadFile(out_pipe_, buffer, sizeof buffer, &got, nullptr) || got == 0) return false;
  out_.append(buffer, got);
  return true;
}

// Consumed text stays in out_; only line_start_ moves. With "ab\r\ncd" the first call gives "ab"
// and sets it to 4; the next returns false at the end of output, leaving "cd" in out_ alone.
bool ChildProgram::ReadLine(std::string* line) {
  if (process_ == nullptr) return false;
  std::size_t end;
  while ((end = out_.find('\n', line_start_)) == std::string::npos) {
    if (!ReadMore()) return false;
  }
  *line = out_.substr(line_start_, end - line_start_);
  if (!line->empty() && line->back() == '\r') line->pop_back();
  line_start_ = end + 1;
  return true;
}

int ChildProgram::Finish(int limit_ms) {
  if (process_ == nullptr) return -1;
  // Drains the pipe during the wait, since a child blocked on a full pipe would never exit.
  std::thread out_reader([this] {
    while (ReadMore()) {
    }
  });
  const bool ended = ::WaitForSingleObject(process_, static_cast<DWORD>(limit_ms)) == WAIT_OBJECT_0;
  if (!ended) {
    ::TerminateProcess(process_, 1);
    ::WaitForSingleObject(process_, INFINITE);
  }
  DWORD code = 0;
  ::GetExitCodeProcess(process_, &code);
  out_reader.join();
  err_reader_.join();
  ::CloseHandle(process_);
  // A later Finish now returns -1 and the destructor skips it.
  process_ = nullptr;
  return ended ? static_cast<int>(code) : -1;
}

}  // namespace zelkora::testing
