#include "win32_window/log_memo.h"

#include <cstring>

#include "flash/exceptions.h"
#include "net/utf16_win32.h"

namespace zelkora::win32 {

void AppendShownLine(std::wstring& out, std::wstring_view line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    const wchar_t c = line[i];
    if (c == L'\r') {
      out += L"\r\n";
      // A CR LF pair counts as one break: "a\r\nb" comes out unchanged, while "a\n\rb" gets two
      // breaks.
      if (i + 1 < line.size() && line[i + 1] == L'\n') ++i;
    } else if (c == L'\n') {
      out += L"\r\n";
    } else {
      out += c;
    }
  }
}

TLogMemo::TLogMemo(HWND edit) : edit_(edit) {}

bool TLogMemo::EndsWithLineBreak() const {
  const LRESULT end = ::GetWindowTextLengthW(edit_);
  if (end == 0) return true;
  if (end == appended_end_) return true;
  // The last line, as the control lays it out, is empty exactly when the text ends with a
  // break: no copy of the whole text.
  const LRESULT lines = ::SendMessageW(edit_, EM_GETLINECOUNT, 0, 0);
  const LRESULT last_start = ::SendMessageW(edit_, EM_LINEINDEX, lines - 1, 0);
  if (last_start < 0) return true;
  return ::SendMessageW(edit_, EM_LINELENGTH, last_start, 0) == 0;
}

void TLogMemo::AppendLines(const std::vector<std::string_view>& lines) {
  if (lines.empty()) return;
  // Used as both ends of the selection below, so the replacement inserts at the end and overwrites
  // nothing the user had selected.
  const LRESULT end = ::GetWindowTextLengthW(edit_);
  shown_.clear();
  if (!EndsWithLineBreak()) shown_ += L"\r\n";
  for (const std::string_view line : lines) {
    Utf16Into(utf16_, line);
    AppendShownLine(shown_, utf16_);
    shown_ += L"\r\n";
  }
  ::SendMessageW(edit_, EM_SETSEL, end, end);
  ::SendMessageW(edit_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(shown_.c_str()));
  ::SendMessageW(edit_, EM_SCROLLCARET, 0, 0);
  appended_end_ = ::GetWindowTextLengthW(edit_);
}

std::wstring TLogMemo::Text() const {
  // One extra place for the terminator GetWindowTextW writes: five characters need a buffer of
  // six, and the resize drops the sixth.
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(edit_)) + 1, L'\0');
  const int got = ::GetWindowTextW(edit_, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
  return text;
}

void TLogMemo::Clear() {
  ::SetWindowTextW(edit_, L"");
  appended_end_ = -1;
}

void TLogMemo::CopyToClipboard(HWND owner) const {
  const std::wstring text = Text();
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  // SetClipboardData requires movable memory, and CF_UNICODETEXT a terminating null, hence the
  // extra character in the size.
  HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (memory == nullptr) throw Exception("Out of memory");
  void* target = ::GlobalLock(memory);
  if (target == nullptr) {
    ::GlobalFree(memory);
    throw Exception("Out of memory");
  }
  std::memcpy(target, text.c_str(), bytes);
  ::GlobalUnlock(memory);
  // Another program may hold the clipboard for a moment.
  bool opened = false;
  // Ten tries with 20 ms after each failure: the calling thread blocks for roughly 200 ms before
  // giving up.
  for (int attempt = 0; attempt < 10 && !(opened = ::OpenClipboard(owner)); ++attempt) {
    ::Sleep(20);
  }
  if (!opened) {
    ::GlobalFree(memory);
    throw Exception("Cannot open clipboard");
  }
  ::EmptyClipboard();
  // The clipboard owns the memory once it has taken it.
  const bool taken = ::SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
  ::CloseClipboard();
  // A refused block still belongs to this method, so it is freed here.
  if (!taken) {
    ::GlobalFree(memory);
    throw Exception("Cannot open clipboard");
  }
}

}  // namespace zelkora::win32
