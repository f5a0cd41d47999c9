#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "flash/block_socket.h"

namespace zelkora {

class TFlashRun;

// The wait for a device's answer to one datagram. One lost datagram would cost the user the
// whole wait, so while nothing has come the same datagram goes again 1, 3 and 6 s into a 10 s
// wait (at the same shares of a shorter one). The first answer of any kind ends the resends: a
// repeat that reaches a device waiting for the password answer resets it.
class TAnswerWait {
 public:
  // device_connected looks, without waiting, for the invited device's connection back and
  // takes it: true once it has. A device reads no datagram after its "OK", so its connection
  // stands in for an "OK" that was lost on the way.
  TAnswerWait(TFlashRun& run, TUDPBlockSocket& sockUdp, int wait_ms,
              std::function<bool()> device_connected);

  // Sends the datagram and starts the wait; the caller checks the socket's error.
  void Send(std::string datagram);
  // Waits for the answer to what Send sent, sending it again meanwhile, and logs it in the
  // verbose trace. Gives the trimmed answer, "OK" when the device connected back instead, or
  // nullopt when nothing came. A cancel, or a resend the socket refuses, ends the run.
  // `what` names the datagram in the trace.
  std::optional<std::string> Await(std::string_view what);

  // How often the last datagram went.
  int Sends() const { return sends_; }
  // The device's connection came in place of its answer and is taken.
  bool DeviceConnected() const { return device_connected_now_; }
  TUDPBlockSocket& Socket() { return sock_; }

 private:
  using Clock = std::chrono::steady_clock;

  TFlashRun& run_;
  TUDPBlockSocket& sock_;
  int wait_ms_;
  std::function<bool()> device_connected_;
  std::string datagram_;
  Clock::time_point sent_at_;
  int sends_ = 0;
  bool device_connected_now_ = false;
};

}  // namespace zelkora
