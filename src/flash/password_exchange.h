#pragma once

#include <string>
#include <string_view>

#include "flash/answer_wait.h"
#include "flash/flash_events.h"
#include "flash/flash_run.h"

namespace zelkora {

// Answers a device's password challenge through the wait that received it (the same socket,
// the same resends, the device's connection taken as its "OK") and waits for its verdict. A
// refusal, no answer, or no password from the events is logged in one line and ends the run with
// EAbort, as does a cancel of the run; any other verdict is returned trimmed, to be judged like a
// reply to the invitation ("OK" lets the run go on). The password is never logged.
std::string AnswerPasswordChallenge(TFlashRun& run, IFlashEvents& events, TAnswerWait& answers,
                                    std::string_view nonce, std::string_view device_address);

}  // namespace zelkora
