#pragma once

#include "flash/flash_events.h"
#include "flash/flash_outcome.h"
#include "flash/flash_request.h"
#include "flash/flash_run.h"
#include "net/cancel_token.h"

namespace zelkora {

// One flash run as every front end starts it: the request taken at the click, the events it
// reports while it goes on, a token that ends it early, and how it ended. Blocks the calling
// thread for the whole run; every socket and the image file are closed when it returns. A
// cancel of the token from another thread ends whatever the run waits for at once (a name
// lookup excepted): one "Update cancelled: " line, and the outcome Cancelled. The token's
// wake handle, made in the run, stays open until the token is destroyed. A device that refuses
// the compressed image gets it uncompressed in a second attempt of the same call.
TFlashOutcome RunFlash(const TFlashRequest& request, IFlashEvents& events,
                       const TCancelToken& cancel, TFlashTimings timings = {},
                       TLocalPortSource ports = RandomLocalPort);

}  // namespace zelkora
