/*
 * Builds the line from the same stamp, clock and separator helpers that the flash log header
 * offers.
 */
#include "frontend/log_line.h"

#include "flash/flash_log.h"

namespace zelkora {

std::string StampedLogLine(std::string_view message) {
  std::string line;
  AppendTimeStamp(line, LocalTimeNow(), RegionalTimeSeparator());
  line += ' ';
  line.append(message);
  return line;
}

}  // namespace zelkora
