#include "flash/flash_log.h"

namespace zelkora {

namespace {

// Zero-pads to width, which must not exceed 3, the size of digits: 7 with width 2 gives "07".
// Higher digits are dropped and a negative value becomes zeros.
void AppendDigits(std::string& out, int value, int width) {
  char digits[3];
  if (value < 0) value = 0;
  for (int i = width - 1; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  out.append(digits, static_cast<std::size_t>(width));
}

}  // namespace

void AppendTimeStamp(std::string& out, const TLocalTime& time, char separator) {
  AppendDigits(out, time.hour, 2);
  out += separator;
  AppendDigits(out, time.minute, 2);
  out += separator;
  AppendDigits(out, time.second, 2);
  out += ' ';
  AppendDigits(out, time.millisecond, 3);
}

TFlashLog::TFlashLog(IFlashEvents& events, bool verbose)
    : events_(events), verbose_(verbose), separator_(RegionalTimeSeparator()) {}

void TFlashLog::Log(std::string_view message) {
  line_.clear();  // keeps the capacity, so a line of the usual length allocates nothing
  AppendTimeStamp(line_, LocalTimeNow(), separator_);
  line_ += ' ';
  line_.append(message);
  events_.LogLine(line_);
}

void TFlashLog::LogVerbose(std::string_view message) {
  if (verbose_) Log(message);
}

}  // namespace zelkora
