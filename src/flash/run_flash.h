#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "flash/flash_events.h"
#include "flash/flash_outcome.h"
#include "flash/flash_request.h"
#include "flash/flash_timings.h"
#include "flash/local_port_source.h"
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

// The line a run of this image would end on before any device hears of it: the file is
// missing, empty, or (unless filesystem) no firmware. Empty when the image may go.
std::string ImageRefusal(const std::string& image_file, bool filesystem);

// One image for the runs of several boards, checked as a run checks it, then opened and
// digested once: it goes into each request's shared_image.
struct TBoardsImage {
  std::shared_ptr<const TSharedImage> image;  // set when the runs may go
  std::int64_t size = 0;                      // the image's bytes, with `image`
  std::string refusal;                        // else ImageRefusal's line, when the check refused it
  TFlashOutcome error;  // else an Error, as RunFlash gives it, when it could not be opened
};
TBoardsImage OpenBoardsImage(const std::string& image_file, bool filesystem);

}  // namespace zelkora
