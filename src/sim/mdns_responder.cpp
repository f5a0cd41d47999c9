/*
 * Decides whether the simulated device may answer multicast DNS for its address, then announces it
 * and answers queries. Start makes its checks on the caller's thread; when one fails it reports an
 * event and starts no thread, otherwise it hands copies of the identity and the interface to Run.
 * Run owns the socket and alternates between due announcements and short receives until the stop
 * flag is set. The event sink is therefore called from both threads.
 */
#include "sim/mdns_responder.h"

#include <chrono>

#include "discovery/dns_name.h"
#include "discovery/mdns_socket.h"
#include "discovery/net_interfaces.h"

namespace zelkora::sim {
namespace {

using namespace discovery;
using zelkora::net::TNetInterface;
using Clock = std::chrono::steady_clock;

constexpr int kSliceMs = 20;  // longest wait without looking at a stop
constexpr int kAnnouncements = 3;
constexpr int kAnnounceEveryMs = 1000;

std::string Endpoint(const TDatagram& datagram) {
  return Ipv4Text(datagram.source) + ":" + std::to_string(datagram.source_port);
}

// Out of the interface, from the device's own address where the system lets it choose, so that
// devices side by side on loopback are told apart.
void SendAll(TMdnsSocket& socket, const TNetInterface& on, const TIpv4& own,
             std::initializer_list<TDnsMessage> messages) {
  TNetInterface from = on;
  from.address = own;
  for (const TDnsMessage& message : messages) {
    const std::vector<std::uint8_t> bytes = EncodeDnsMessage(message);
    // The second try goes out from the interface's own address; if that fails too, the message is
    // dropped without an event.
    if (!socket.Send(bytes, from)) socket.Send(bytes, on);
  }
}

}  // namespace

void MdnsResponder::Start(BoardIdentity identity, const std::string& bind_address) {
  // Assigning to a thread that is still joinable ends the program, so an earlier run is joined
  // first.
  Stop();
  const auto address = Ipv4FromText(bind_address);
  if (!address) {
    events_("multicast DNS off: " + bind_address + " is not an IPv4 address");
    return;
  }
  const auto held = InterfaceHolding(*address, zelkora::net::ListInterfaces());
  if (!held || !held->loopback) {
    events_("multicast DNS off: " + bind_address + " is not on a loopback interface");
    return;
  }
  // The interfaces discovery would browse on: ZELKORA_FLASH_MDNS_INTERFACES names them, else
  // those that are up and have multicast.
  bool chosen = false;
  for (const TNetInterface& candidate : ChooseInterfaces({}))
    chosen |= candidate.name == held->name;
  if (!chosen) {
    events_("multicast DNS off: " + held->name +
            (WantedInterfaces({}).empty()
                 ? " is not up with multicast"
                 : " is not named in " + std::string(kInterfacesVariable)));
    return;
  }
  identity.address = *address;
  // Stop() above has set the flag; it must be cleared before the thread exists, or the loop would
  // end at once.
  stop_ = false;
  thread_ = std::thread([this, identity, on = *held] { Run(identity, on); });
}

void MdnsResponder::Stop() {
  // The loop sees the flag after its current receive, so the join usually takes about one slice.
  // It must not run on the responder's own thread, which cannot join itself.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

void MdnsResponder::Run(BoardIdentity identity, TNetInterface on) {
  TMdnsSocket socket;
  std::string error;
  if (!socket.Open({on}, error)) {
    events_("multicast DNS off: " + error);
    return;
  }
  events_("multicast DNS: answering for " + identity.name + ".local on " + on.name);

  int announced = 0;
  auto next_announcement = Clock::now();
  while (!stop_) {
    if (announced < kAnnouncements && Clock::now() >= next_announcement) {
      SendAll(socket, on, identity.address, {ServiceAnswer(identity), AddressAnswer(identity)});
      ++announced;
      // Counted from the planned time, not from now, so delays do not add up: the announcements
      // are due at 0, 1000 and 2000 ms.
      next_announcement += std::chrono::milliseconds(kAnnounceEveryMs);
    }
    const auto datagram = socket.Receive(kSliceMs);
    if (!datagram) continue;
    if (datagram->interface_index != 0 && datagram->interface_index != on.index) continue;
    const auto query = ParseDnsMessage(datagram->bytes);
    if (!query) continue;
    const Asked asked = WhatIsAsked(*query, identity);
    // Tested before the source, so that queries about other names raise no event.
    if (asked == Asked::Nothing) continue;
    // A board answers only what a multicast DNS peer asks: from port 5353, to the group.
    if (datagram->source_port != kMdnsPort || !datagram->to_group) {
      events_("multicast DNS: query from " + Endpoint(*datagram) +
              " not answered: not from port 5353 to 224.0.0.251");
      continue;
    }
    if (asked == Asked::Service) {
      SendAll(socket, on, identity.address, {ServiceAnswer(identity), AddressAnswer(identity)});
    } else {
      SendAll(socket, on, identity.address, {AddressAnswer(identity)});
    }
    events_(std::string("multicast DNS: answered a query for its ") +
            (asked == Asked::Service ? "service" : "address") + " from " + Endpoint(*datagram));
  }
}

}  // namespace zelkora::sim
