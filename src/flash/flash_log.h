#pragma once

#include <string>
#include <string_view>

#include "flash/flash_events.h"

namespace zelkora {

struct TLocalTime {
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

// Platform: the local wall-clock time, and the first character of the user's regional time
// separator (':' where the settings give none).
TLocalTime LocalTimeNow();
char RegionalTimeSeparator();

#ifndef _WIN32
// The separator that a C-library time format (as "%H:%M:%S") puts after the hour: the first
// byte of the text after the hour field, ':' when there is none or it is not plain ASCII.
// "%r" is looked up in am_pm_format.
char TimeSeparatorFromFormat(std::string_view format, std::string_view am_pm_format);
#endif

// Appends "hh:nn:ss zzz" with the given separator standing for both colons.
void AppendTimeStamp(std::string& out, const TLocalTime& time, char separator);

// Builds log lines (time stamp, one space, the message) and hands them to the events.
class TFlashLog {
 public:
  TFlashLog(IFlashEvents& events, bool verbose);
  void Log(std::string_view message);
  // Writes only when the run traces every socket event.
  void LogVerbose(std::string_view message);

 private:
  IFlashEvents& events_;
  bool verbose_;
  char separator_;
  std::string line_;  // reused so that a line costs no allocation once it has grown
};

}  // namespace zelkora
