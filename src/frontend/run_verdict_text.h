#pragma once

#include <string>
#include <string_view>

#include "flash/flash_outcome.h"

namespace zelkora {

// The one line that tells how a run ended, for the desktop notification of a run that ended
// while the window was not in front: "Updated " and the board (as BoardNamedAt names it) for
// a run that updated, else the run's last log line without its time stamp. A run that ended
// at an error prompt gives the line logged after the prompt, or the prompt's message.
std::string RunVerdictText(const TFlashOutcome& outcome, std::string_view board,
                           std::string_view last_log_line);

}  // namespace zelkora
