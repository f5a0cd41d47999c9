#include "net/utf16_win32.h"

#include <windows.h>

#include <limits>

namespace zelkora {

namespace {

bool Convert(std::wstring& out, std::string_view utf8, DWORD flags) {
  out.clear();
  if (utf8.empty()) return true;
  if (utf8.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return false;
  const int size = static_cast<int>(utf8.size());
  const int needed = ::MultiByteToWideChar(CP_UTF8, flags, utf8.data(), size, nullptr, 0);
  if (needed <= 0) return false;
  out.resize(static_cast<std::size_t>(needed));
  if (::MultiByteToWideChar(CP_UTF8, flags, utf8.data(), size, out.data(), needed) == needed) {
    return true;
  }
  out.clear();
  return false;
}

}  // namespace

void Utf16Into(std::wstring& out, std::string_view utf8) {
  Convert(out, utf8, 0);
}

std::wstring Utf16(std::string_view utf8) {
  std::wstring out;
  Convert(out, utf8, 0);
  return out;
}

bool Utf16Exact(std::string_view utf8, std::wstring& out) {
  return Convert(out, utf8, MB_ERR_INVALID_CHARS);
}

std::string Utf8(std::wstring_view utf16) {
  std::string out;
  if (utf16.empty()) return out;
  if (utf16.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return out;
  const int size = static_cast<int>(utf16.size());
  const int needed =
      ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return out;
  out.resize(static_cast<std::size_t>(needed));
  ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, out.data(), needed, nullptr, nullptr);
  return out;
}

}  // namespace zelkora
