// The simulated device answers as a board does: only queries from port 5353, to the group.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>

#include "discovery/dns_name.h"
#include "discovery/mdns_socket.h"
#include "own_network_fixture.h"

namespace zelkora::testing {
namespace {

using namespace discovery;

std::vector<std::uint8_t> AddressQuery(const std::string& host) {
  TDnsMessage query;
  query.questions.push_back({*DnsNameFromText(host), kTypeA, kClassIn});
  return EncodeDnsMessage(query);
}

// Answers on the group that name `host`, within `ms`.
int AnswersFor(TMdnsSocket& listener, const std::string& host, int ms) {
  // Counts matching address records rather than messages, and listens for the whole time instead
  // of stopping at the first, so a doubled answer is noticed too. The short waits let the loop
  // look at the clock even when the group is silent.
  int answers = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    const auto datagram = listener.Receive(20);
    if (!datagram) continue;
    const auto message = ParseDnsMessage(datagram->bytes);
    if (!message || !message->IsResponse()) continue;
    for (const TDnsRecord& r : message->answers) {
      if (r.type == kTypeA && DnsNameText(r.name) == host) ++answers;
    }
  }
  return answers;
}

TEST_F(OwnNetworkTest, DeviceAnswersOnlyQueriesFromPort5353) {
  const sim::DeviceSim& device = StartDevice("esp8266-sim", "127.0.0.2");
  TMdnsSocket listener;
  std::string error;
  ASSERT_TRUE(listener.Open(ChooseInterfaces({}), error)) << error;
  // The count is dropped on purpose: an announcement that came later would be taken for an answer
  // in the checks below.
  AnswersFor(listener, "esp8266-sim.local", 2500);  // the announcements go by

  // A one-shot query from another port, as resolvers send them.
  const int one_shot = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(one_shot, 0);
  in_addr out_of{};
  // Sends the multicast out through loopback, whatever the routing table would choose.
  out_of.s_addr = htonl(INADDR_LOOPBACK);
  ::setsockopt(one_shot, IPPROTO_IP, IP_MULTICAST_IF, &out_of, sizeof out_of);
  sockaddr_in group{};
  group.sin_family = AF_INET;
  group.sin_port = htons(5353);
  // The IPv4 group of multicast DNS.
  group.sin_addr.s_addr = htonl(0xE00000FB);
  const auto query = AddressQuery("esp8266-sim.local");
  ASSERT_EQ(::sendto(one_shot, query.data(), query.size(), 0,
                     reinterpret_cast<const sockaddr*>(&group), sizeof group),
            static_cast<ssize_t>(query.size()));
  ::close(one_shot);
  // Proves that the query arrived, so the count of 0 that follows means the device kept silent and
  // not that the datagram was lost.
  EXPECT_TRUE(HasEvent(device, "multicast DNS: query from 127.0.0.1:"));
  EXPECT_EQ(AnswersFor(listener, "esp8266-sim.local", 300), 0);

  for (const auto& via : listener.Joined())
    listener.Send(query, via);
  // The same query bytes now get exactly one answer, which leaves the sending socket as the only
  // difference.
  EXPECT_EQ(AnswersFor(listener, "esp8266-sim.local", 1000), 1);
}

}  // namespace
}  // namespace zelkora::testing
