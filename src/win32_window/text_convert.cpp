/*
 * Converts text between UTF-8 and UTF-16 with two system calls each way: the first measures, the
 * second fills a string of exactly that size. An empty input or a failed measurement gives an
 * empty string.
 */
#include "win32_window/text_convert.h"

#include <windows.h>

namespace zelkora::win32 {

void WideInto(std::wstring& out, std::string_view utf8) {
  // Cleared before any return, so a reused buffer never shows the previous text.
  out.clear();
  if (utf8.empty()) return;
  const int size = static_cast<int>(utf8.size());
  // The explicit length means no closing null is counted: the two bytes of "ü" need one unit.
  const int needed = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  if (needed <= 0) return;
  out.resize(static_cast<std::size_t>(needed));
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, out.data(), needed);
}

std::wstring Wide(std::string_view utf8) {
  std::wstring out;
  WideInto(out, utf8);
  return out;
}

std::string Utf8(std::wstring_view wide) {
  std::string out;
  if (wide.empty()) return out;
  const int size = static_cast<int>(wide.size());
  const int needed =
      ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return out;
  out.resize(static_cast<std::size_t>(needed));
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, out.data(), needed, nullptr, nullptr);
  return out;
}

}  // namespace zelkora::win32
