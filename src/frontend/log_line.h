#pragma once

#include <string>
#include <string_view>

namespace zelkora {

// A log line as the run writes its own: the local time stamp, one space, the message. For the
// lines a front end adds after a run.
std::string StampedLogLine(std::string_view message);

}  // namespace zelkora
