// The simulated device's multicast DNS records are a board's, and it tells which queries ask
// for it.

#include <gtest/gtest.h>

#include "discovery/dns_name.h"
#include "sim/board_records.h"

namespace zelkora::testing {
namespace {

using namespace discovery;
using sim::Asked;
using sim::BoardIdentity;

BoardIdentity Identity(bool password) {
  BoardIdentity identity;
  identity.name = "esp8266-sim";
  identity.address = {127, 0, 0, 2};
  identity.port = 8266;
  identity.password = password;
  return identity;
}

// "name type ttl flush data" per record, after a round trip through the wire form.
std::vector<std::string> Described(const TDnsMessage& message) {
  // Encoding and parsing again makes the expectations cover the bytes a client would receive, not
  // just the fields set in memory.
  const auto read = ParseDnsMessage(EncodeDnsMessage(message));
  EXPECT_TRUE(read.has_value());
  std::vector<std::string> lines;
  if (!read) return lines;
  EXPECT_TRUE(read->IsResponse());
  for (const TDnsRecord& r : read->answers) {
    std::string data;
    // The data part depends on the record type: a pointer gives its target, a service record its
    // priority, weight, port and target. Other types leave it empty unless handled below.
    if (r.type == kTypePtr) data = DnsNameText(r.target);
    if (r.type == kTypeSrv)
      data = std::to_string(r.priority) + " " + std::to_string(r.weight) + " " +
             std::to_string(r.port) + " " + DnsNameText(r.target);
    if (r.type == kTypeA) data = std::to_string(r.address[0]) + "." + std::to_string(r.address[3]);
    for (const std::string& t : r.texts)
      data += (data.empty() ? "" : ",") + t;
    // "flush" stands for the cache-flush bit of multicast DNS, by which a sender claims a record
    // as its own.
    lines.push_back(DnsNameText(r.name) + " " + std::to_string(r.type) + " " +
                    std::to_string(r.ttl) + (r.CacheFlush() ? " flush " : " ") + data);
  }
  return lines;
}

TEST(BoardRecords, ServiceAnswerAsABoardSendsIt) {
  // The order of the records counts too. The first one has no flush: many boards answer under the
  // shared service name, and the bit would make listeners drop the others' entries.
  EXPECT_EQ(Described(sim::ServiceAnswer(Identity(true))),
            (std::vector<std::string>{
                "_arduino._tcp.local 12 4500 esp8266-sim._arduino._tcp.local",
                "esp8266-sim._arduino._tcp.local 33 120 flush 0 0 8266 esp8266-sim.local",
                "esp8266-sim._arduino._tcp.local 16 4500 flush "
                "auth_upload=yes,board=generic,ssh_upload=no,tcp_check=no",
                "esp8266-sim.local 1 120 flush 127.2",
            }));
  // Index 2 is the text record, where the missing password turns auth_upload to "no".
  EXPECT_EQ(Described(sim::ServiceAnswer(Identity(false)))[2],
            "esp8266-sim._arduino._tcp.local 16 4500 flush "
            "auth_upload=no,board=generic,ssh_upload=no,tcp_check=no");
}

TEST(BoardRecords, AddressAnswerWithTheReverseName) {
  EXPECT_EQ(Described(sim::AddressAnswer(Identity(false))),
            (std::vector<std::string>{"esp8266-sim.local 1 120 flush 127.2",
                                      "2.0.0.127.in-addr.arpa 12 120 flush esp8266-sim.local"}));
}

struct AskCase {
  const char* name;
  std::uint16_t type;
  Asked asked;
};

TEST(BoardRecords, WhatAQueryAsks) {
  // The rows with changed capitals show that names match without regard to letter case, and the
  // kTypeAny rows that such a question gets what the specific type would.
  for (const AskCase& c : {
           AskCase{"_arduino._tcp.local", kTypePtr, Asked::Service},
           AskCase{"_Arduino._TCP.local", kTypeAny, Asked::Service},
           AskCase{"esp8266-sim._arduino._tcp.local", kTypeSrv, Asked::Service},
           AskCase{"esp8266-sim._arduino._tcp.local", kTypeTxt, Asked::Service},
           AskCase{"esp8266-sim.local", kTypeA, Asked::Address},
           AskCase{"ESP8266-SIM.local", kTypeAny, Asked::Address},
           AskCase{"esp8266-sim.local", 28, Asked::Nothing},  // AAAA: boards have none
           AskCase{"other.local", kTypeA, Asked::Nothing},
           AskCase{"_http._tcp.local", kTypePtr, Asked::Nothing},
       }) {
    TDnsMessage query;
    // The parsed name is dereferenced unchecked, so the names in the table must be valid.
    query.questions.push_back({*DnsNameFromText(c.name), c.type, kClassIn});
    EXPECT_EQ(sim::WhatIsAsked(query, Identity(false)), c.asked) << c.name << " " << c.type;
    // The same question with the response flag set must count for nothing, as answers travel over
    // the same multicast group as queries.
    query.flags = kFlagResponse;
    EXPECT_EQ(sim::WhatIsAsked(query, Identity(false)), Asked::Nothing) << "an answer asks nothing";
  }
}

}  // namespace
}  // namespace zelkora::testing
