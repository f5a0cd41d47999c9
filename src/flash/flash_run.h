#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "flash/block_socket.h"
#include "flash/flash_host.h"
#include "flash/flash_log.h"
#include "flash/local_port.h"

namespace zelkora {

// Waits of one flash run, in ms. The defaults are the product's; tests may shorten them.
struct TFlashTimings {
  int reply_wait = 10000;
  int accept_wait = 10000;
  int socket_timeout = 1000;
  int ack_wait = 1000;
  int final_wait = 5000;
};

// Where the random local ports of a run come from; by default the program's one sequence.
using TLocalPortSource = std::function<int()>;

// One flash run: from the inputs of its host to the device and back. Execute returns after a
// completed update, throws EAbort after a failure it has logged, and lets every other
// exception pass after its clean-up.
class TFlashRun {
 public:
  explicit TFlashRun(IFlashHost& host, TFlashTimings timings = {},
                     TLocalPortSource ports = RandomLocalPort);
  TFlashRun(const TFlashRun&) = delete;
  TFlashRun& operator=(const TFlashRun&) = delete;
  ~TFlashRun();

  void Execute();

  void Log(std::string_view message) { log_.Log(message); }
  void LogVerbose(std::string_view message) { log_.LogVerbose(message); }
  // Logs the socket's error and aborts when its LastErrorCode is not 0.
  void CheckSockError(TBlockSocket& sock);

  void OnLsnrStatus(TBlockSocket* Sender, THookSocketReason Reason, std::string_view Value);
  void OnUdpStatus(TBlockSocket* Sender, THookSocketReason Reason, std::string_view Value);
  void OnEspStatus(TBlockSocket* Sender, THookSocketReason Reason, std::string_view Value);

 private:
  void StatusLine(std::string_view prefix, THookSocketReason reason, std::string_view value);
  std::int64_t ChooseLocalPort();
  // Waits, within its bound, for the invited device's connection and hands it to sockEsp.
  void AcceptDevice(TTCPBlockSocket& sockLsnr, TTCPBlockSocket& sockEsp, const std::string& device,
                    std::int64_t local_port);

  IFlashHost& host_;
  TFlashTimings timings_;
  TLocalPortSource ports_;
  TFlashLog log_;
  std::string status_line_;  // reused for every trace line
};

}  // namespace zelkora
