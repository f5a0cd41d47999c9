#include <langinfo.h>
#include <locale.h>
#include <time.h>

#include "flash/flash_log.h"

namespace zelkora {

namespace {

constexpr char kDefaultSeparator = ':';

bool IsHourConversion(char c) {
  return c == 'H' || c == 'I' || c == 'k' || c == 'l';
}

// Moves i past one conversion that starts at text[i] == '%' and gives its letter.
char ReadConversion(std::string_view text, std::size_t& i) {
  ++i;
  while (i < text.size() &&
         (text[i] == '_' || text[i] == '-' || text[i] == '0' || text[i] == '^' || text[i] == '#')) {
    ++i;
  }
  while (i < text.size() && text[i] >= '0' && text[i] <= '9')
    ++i;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'O')) ++i;
  return i < text.size() ? text[i++] : '\0';
}

}  // namespace

char TimeSeparatorFromFormat(std::string_view format, std::string_view am_pm_format) {
  std::size_t i = 0;
  while (i < format.size()) {
    if (format[i] != '%') {
      ++i;
      continue;
    }
    const char conversion = ReadConversion(format, i);
    if (conversion == 'T' || conversion == 'R') return kDefaultSeparator;
    if (conversion == 'r') return TimeSeparatorFromFormat(am_pm_format, {});
    if (!IsHourConversion(conversion)) continue;

    // The text between the hour and the next field is the separator; its first byte counts.
    if (i >= format.size()) return kDefaultSeparator;
    char c = format[i];
    if (c == '%') {
      if (i + 1 >= format.size() || format[i + 1] != '%') return kDefaultSeparator;
      c = '%';
    }
    // A byte of a multi-byte character alone would break the line's UTF-8.
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 32 && byte < 127 ? c : kDefaultSeparator;
  }
  return kDefaultSeparator;
}

TLocalTime LocalTimeNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  if (localtime_r(&now.tv_sec, &local) == nullptr) return {};
  return {local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_nsec / 1000000)};
}

char RegionalTimeSeparator() {
  // The user's settings are read once; a change while the program runs is not followed.
  static const char separator = [] {
    const locale_t user = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
    if (user == static_cast<locale_t>(0)) return kDefaultSeparator;
    auto text = [user](nl_item item) {
      const char* value = nl_langinfo_l(item, user);
      return std::string_view(value != nullptr ? value : "");
    };
    const char c = TimeSeparatorFromFormat(text(T_FMT), text(T_FMT_AMPM));
    freelocale(user);
    return c;
  }();
  return separator;
}

}  // namespace zelkora
