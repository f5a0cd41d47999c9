#pragma once

// The one socket of multicast DNS: UDP port 5353, shared with the system's own responder and
// with other programs, a member of 224.0.0.251 on the chosen interfaces. Boards answer only
// queries sent from this port, so every query goes out from it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "discovery/net_interfaces.h"
#include "net/net_platform.h"

namespace zelkora::discovery {

inline constexpr std::uint16_t kMdnsPort = 5353;
inline constexpr TIpv4 kMdnsGroup{224, 0, 0, 251};

struct TDatagram {
  std::vector<std::uint8_t> bytes;
  TIpv4 source{};
  std::uint16_t source_port = 0;
  // Where the system tells it (Linux): whether it was sent to the group, and the interface it
  // came in on (0: not told).
  bool to_group = true;
  std::uint32_t interface_index = 0;
};

class TMdnsSocket {
 public:
  TMdnsSocket() = default;
  ~TMdnsSocket();
  TMdnsSocket(const TMdnsSocket&) = delete;
  TMdnsSocket& operator=(const TMdnsSocket&) = delete;

  // Binds the port and joins the group on each interface; false, with the reason in `error`,
  // when the port cannot be had or no interface could join. Interfaces that cannot join are
  // left out of Joined().
  bool Open(const std::vector<net::TNetInterface>& interfaces, std::string& error);
  const std::vector<net::TNetInterface>& Joined() const { return joined_; }

  // Sends to 224.0.0.251:5353 out of the interface.
  bool Send(std::span<const std::uint8_t> message, const net::TNetInterface& via);
  // Waits up to timeout_ms for the next datagram.
  std::optional<TDatagram> Receive(int timeout_ms);

  void Close();

 private:
  TSocketHandle handle_ = kInvalidSocket;
  std::vector<net::TNetInterface> joined_;
};

}  // namespace zelkora::discovery
