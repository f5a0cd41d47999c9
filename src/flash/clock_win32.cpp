#include <windows.h>

#include "flash/flash_log.h"

namespace zelkora {

namespace {

constexpr char kDefaultSeparator = ':';

}  // namespace

TLocalTime LocalTimeNow() {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  return {now.wHour, now.wMinute, now.wSecond, now.wMilliseconds};
}

char RegionalTimeSeparator() {
  wchar_t separator[16] = {};
  const int length = ::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_STIME, separator,
                                       static_cast<int>(sizeof separator / sizeof separator[0]));
  // The count includes the terminating NUL, so 1 is the empty separator. The log line is
  // UTF-8, and a separator outside ASCII does not fit one byte.
  if (length <= 1) return kDefaultSeparator;
  const wchar_t first = separator[0];
  return first >= 32 && first < 127 ? static_cast<char>(first) : kDefaultSeparator;
}

}  // namespace zelkora
