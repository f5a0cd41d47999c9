#pragma once

#include <string>
#include <string_view>

#include "flash/block_socket.h"
#include "flash/flash_events.h"
#include "flash/flash_run.h"

namespace zelkora {

// Answers a device's password challenge from the socket that received it and waits up to
// reply_wait ms for its verdict. A refusal, no answer, or no password from the events is logged in
// one line and ends the run with EAbort, as does a cancel of the run; any other verdict is returned
// trimmed, to be judged like a reply to the invitation ("OK" lets the run go on). The password is
// never logged.
std::string AnswerPasswordChallenge(TFlashRun& run, IFlashEvents& events, TUDPBlockSocket& sockUdp,
                                    std::string_view nonce, std::string_view device_address,
                                    int reply_wait);

}  // namespace zelkora
