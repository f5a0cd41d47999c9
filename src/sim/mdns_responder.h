#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "discovery/net_interfaces.h"
#include "sim/board_records.h"

namespace zelkora::sim {

// Answers multicast DNS as a board does, on a thread of its own: queries for its service or
// its host name that come from port 5353 to 224.0.0.251, and a few announcements after the
// start. Only on the loopback interface that holds the device's address, and only when
// discovery would browse there (ZELKORA_FLASH_MDNS_INTERFACES names it, or, unset, the
// interface is up and has multicast), so that a simulated device never shows on a network and
// tests send nothing unless they say where.
class MdnsResponder {
 public:
  using EventSink = std::function<void(const std::string&)>;
  explicit MdnsResponder(EventSink events) : events_(std::move(events)) {}
  ~MdnsResponder() { Stop(); }
  MdnsResponder(const MdnsResponder&) = delete;
  MdnsResponder& operator=(const MdnsResponder&) = delete;

  // `bind_address` is the device's own; where it cannot be answered for, one event says why.
  void Start(BoardIdentity identity, const std::string& bind_address);
  void Stop();

 private:
  void Run(BoardIdentity identity, zelkora::net::TNetInterface on);

  EventSink events_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
};

}  // namespace zelkora::sim
