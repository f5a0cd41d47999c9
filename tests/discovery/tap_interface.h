#pragma once

// An interface that is not loopback, made inside the suite's own network: a tap device whose
// other end is this object. What it injects comes in on the interface as from a host on its
// link, so a test can answer a browse from "the network" without leaving the namespace.

#include <cstdint>
#include <span>
#include <string>

#include "discovery/dns_message.h"

namespace zelkora::testing {

class TapInterface {
 public:
  static constexpr const char* kName = "zf-tap0";
  static constexpr discovery::TIpv4 kOwnAddress{10, 99, 0, 1};   // this machine's, on the link
  static constexpr discovery::TIpv4 kPeerAddress{10, 99, 0, 2};  // the injected datagrams' source

  // Up, with multicast and kOwnAddress/24; where it cannot be made (no /dev/net/tun, no right
  // to it), Problem() says why.
  TapInterface();
  ~TapInterface();  // the interface goes with the descriptor
  TapInterface(const TapInterface&) = delete;
  TapInterface& operator=(const TapInterface&) = delete;

  const std::string& Problem() const { return problem_; }

  // A datagram from kPeerAddress:5353 to 224.0.0.251:5353, arriving on the interface.
  bool InjectMdns(std::span<const std::uint8_t> message);

 private:
  int fd_ = -1;
  std::string problem_;
};

}  // namespace zelkora::testing
