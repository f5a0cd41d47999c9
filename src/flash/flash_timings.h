#pragma once

namespace zelkora {

// Waits of one flash run, in ms. The defaults are the product's; tests may shorten them.
struct TFlashTimings {
  int reply_wait = 10000;
  int accept_wait = 10000;
  int socket_timeout = 1000;
  int ack_wait = 1000;
  int final_wait = 5000;
};

}  // namespace zelkora
