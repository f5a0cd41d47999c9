// Merging the answers of one browse into boards: records may come in any message and order,
// names in any case, and goodbyes take entries back.

#include <gtest/gtest.h>

#include "discovery/board_collector.h"
#include "discovery/dns_name.h"
#include "discovery/net_interfaces.h"

namespace zelkora::testing {
namespace {

using namespace discovery;

// Feeds hand-built DNS messages to a TBoardCollector and compares the boards it then lists with
// the expected ones. Make and the helpers over it build single records, Answer wraps records into
// a response, and Lines flattens the boards into text, so that a failed comparison prints
// readably. The parameterized suites start each row with a fresh collector: Merge replays a
// sequence of messages, Believed varies address, port and arrival interface, and Flood sends
// thousands of unfinished entries. Two plain tests at the end check the limit on listed boards.
TDnsRecord Make(const std::string& name, std::uint16_t type, std::uint32_t ttl = 120) {
  TDnsRecord r;
  r.name = *DnsNameFromText(name);
  r.type = type;
  r.ttl = ttl;
  return r;
}
// A PTR record is named after the service type and points at the instance, while Srv and Txt
// records carry the instance name themselves. A ttl of 0 turns it into a goodbye.
TDnsRecord Ptr(const std::string& instance, std::uint32_t ttl = 4500) {
  TDnsRecord r = Make("_arduino._tcp.local", kTypePtr, ttl);
  r.target = *DnsNameFromText(instance + "._arduino._tcp.local");
  return r;
}
TDnsRecord Srv(const std::string& instance, const std::string& host, int port,
               std::uint32_t ttl = 120) {
  TDnsRecord r = Make(instance + "._arduino._tcp.local", kTypeSrv, ttl);
  // The cast keeps the low 16 bits, so callers must stay within 0 to 65535; 0 is passed on purpose
  // by the rows about port zero.
  r.port = static_cast<std::uint16_t>(port);
  r.target = *DnsNameFromText(host);
  return r;
}
TDnsRecord Txt(const std::string& instance, std::vector<std::string> texts) {
  TDnsRecord r = Make(instance + "._arduino._tcp.local", kTypeTxt, 4500);
  r.texts = std::move(texts);
  return r;
}
// With flush set, the top bit is added to the class without changing the rest, which in mDNS tells
// listeners to replace older records of that name and type. It is the default, so a row that wants
// addresses to add up across messages has to pass false.
TDnsRecord A(const std::string& host, TIpv4 address, bool flush = true, std::uint32_t ttl = 120) {
  TDnsRecord r = Make(host, kTypeA, ttl);
  r.address = address;
  if (flush) r.rclass |= kClassTopBit;
  return r;
}
// The response flag matters: QueriesAreNoAnswers clears it and expects the same kind of records to
// be ignored. Additionals are kept apart so that a row can deliver a record there alone.
TDnsMessage Answer(std::vector<TDnsRecord> answers, std::vector<TDnsRecord> additionals = {}) {
  TDnsMessage m;
  m.flags = kFlagResponse | kFlagAuthoritative;
  m.answers = std::move(answers);
  m.additionals = std::move(additionals);
  return m;
}

// One board per line: "name host addresses port board password".
std::vector<std::string> Lines(const TBoardCollector& collector) {
  std::vector<std::string> lines;
  // Boards are taken in the order the collector gives them; sorting here would hide a wrong order
  // from SortedByName.
  for (const TBoard& b : collector.Boards()) {
    std::string addresses;
    for (const auto& a : b.addresses)
      addresses += (addresses.empty() ? "" : ",") + a;
    lines.push_back(b.name + " " + b.host + " " + addresses + " " + std::to_string(b.port) + " " +
                    b.board + " " + (b.password ? "yes" : "no"));
  }
  return lines;
}

struct MergeCase {
  const char* name;
  std::vector<TDnsMessage> messages;
  std::vector<std::string> boards;
};

void PrintTo(const MergeCase& c, std::ostream* os) {
  *os << c.name;
}

class Merge : public ::testing::TestWithParam<MergeCase> {};

// Boards are compared only after the last message, so a row that checks a replacement or a goodbye
// states the end result, not the steps between.
TEST_P(Merge, GivesTheBoards) {
  TBoardCollector collector;
  for (const TDnsMessage& m : GetParam().messages)
    collector.Add(m);
  EXPECT_EQ(Lines(collector), GetParam().boards);
}

const std::vector<std::string> kTxt{"auth_upload=yes", "board=ESP8266_NODEMCU", "ssh_upload=no",
                                    "tcp_check=no"};

INSTANTIATE_TEST_SUITE_P(
    Answers, Merge,
    ::testing::Values(
        MergeCase{"OneMessage",
                  {Answer({Ptr("esp-1"), Srv("esp-1", "esp-1.local", 8266), Txt("esp-1", kTxt),
                           A("esp-1.local", {10, 0, 0, 5})})},
                  {"esp-1 esp-1.local 10.0.0.5 8266 ESP8266_NODEMCU yes"}},
        MergeCase{"RecordsInSeveralMessages",
                  {Answer({A("esp-1.local", {10, 0, 0, 5})}), Answer({Txt("esp-1", kTxt)}),
                   Answer({Ptr("esp-1")}), Answer({}, {Srv("esp-1", "esp-1.local", 3232)})},
                  {"esp-1 esp-1.local 10.0.0.5 3232 ESP8266_NODEMCU yes"}},
        MergeCase{"NoAddressYet", {Answer({Ptr("esp-1"), Srv("esp-1", "esp-1.local", 8266)})}, {}},
        MergeCase{"NoServiceRecord", {Answer({Ptr("esp-1"), A("esp-1.local", {10, 0, 0, 5})})}, {}},
        MergeCase{"NamesInOtherCase",
                  {Answer({Srv("ESP-1", "Esp-1.Local", 8266)}),
                   Answer({Txt("esp-1", {"AUTH_UPLOAD=YES", "Board=generic"}),
                           A("ESP-1.local", {10, 0, 0, 5})})},
                  {"ESP-1 Esp-1.Local 10.0.0.5 8266 generic yes"}},
        MergeCase{"NoTxtRecord",
                  {Answer({Srv("esp-1", "esp-1.local", 8266), A("esp-1.local", {10, 0, 0, 5})})},
                  {"esp-1 esp-1.local 10.0.0.5 8266  no"}},
        MergeCase{"SortedByName",
                  {Answer({Srv("zeta", "zeta.local", 1), A("zeta.local", {10, 0, 0, 9})}),
                   Answer({Srv("alpha", "alpha.local", 2), A("alpha.local", {10, 0, 0, 8})})},
                  {"alpha alpha.local 10.0.0.8 2  no", "zeta zeta.local 10.0.0.9 1  no"}},
        MergeCase{"AddressesKeptInOrderOnce",
                  {Answer({Srv("esp-1", "esp-1.local", 8266), A("esp-1.local", {10, 0, 0, 5}),
                           A("esp-1.local", {192, 168, 4, 1}), A("esp-1.local", {10, 0, 0, 5})})},
                  {"esp-1 esp-1.local 10.0.0.5,192.168.4.1 8266  no"}},
        MergeCase{"CacheFlushReplacesTheOldAddress",
                  {Answer({Srv("esp-1", "esp-1.local", 8266), A("esp-1.local", {10, 0, 0, 5})}),
                   Answer({A("esp-1.local", {10, 0, 0, 6})})},
                  {"esp-1 esp-1.local 10.0.0.6 8266  no"}},
        MergeCase{"WithoutCacheFlushAddressesAdd",
                  {Answer({Srv("esp-1", "esp-1.local", 8266), A("esp-1.local", {10, 0, 0, 5})}),
                   Answer({A("esp-1.local", {10, 0, 0, 6}, false)})},
                  {"esp-1 esp-1.local 10.0.0.5,10.0.0.6 8266  no"}},
        MergeCase{"GoodbyeOfTheService",
                  {Answer({Ptr("esp-1"), Srv("esp-1", "esp-1.local", 8266),
                           A("esp-1.local", {10, 0, 0, 5})}),
                   Answer({Ptr("esp-1", 0)})},
                  {}},
        MergeCase{"GoodbyeOfTheAddress",
                  {Answer({Srv("esp-1", "esp-1.local", 8266), A("esp-1.local", {10, 0, 0, 5})}),
                   Answer({A("esp-1.local", {10, 0, 0, 5}, true, 0)})},
                  {}},
        MergeCase{"NewTxtReplacesTheOld",
                  {Answer({Srv("esp-1", "esp-1.local", 8266), A("esp-1.local", {10, 0, 0, 5}),
                           Txt("esp-1", kTxt)}),
                   Answer({Txt("esp-1", {"auth_upload=no"})})},
                  {"esp-1 esp-1.local 10.0.0.5 8266  no"}},
        MergeCase{"OtherServicesLeftOut",
                  {Answer({Make("_http._tcp.local", kTypePtr), Srv("esp-1", "esp-1.local", 8266),
                           A("esp-1.local", {10, 0, 0, 5})}),
                   [] {
                     TDnsMessage m = Answer({A("printer.local", {10, 0, 0, 7})});
                     // Srv would append the _arduino._tcp service to the name, so this record of
                     // another service is put together from Make by hand.
                     TDnsRecord srv = Make("printer._ipp._tcp.local", kTypeSrv);
                     srv.target = *DnsNameFromText("printer.local");
                     m.answers.push_back(srv);
                     return m;
                   }()},
                  {"esp-1 esp-1.local 10.0.0.5 8266  no"}},
        MergeCase{"AddressesNoBoardCanHaveLeftOut",
                  {Answer({Srv("esp-1", "esp-1.local", 8266), A("esp-1.local", {224, 0, 0, 1}),
                           A("esp-1.local", {10, 0, 0, 5}, false),
                           A("esp-1.local", {255, 255, 255, 255}, false)})},
                  {"esp-1 esp-1.local 10.0.0.5 8266  no"}},
        MergeCase{"ForgedCacheFlushKeepsTheAddress",
                  {Answer({Srv("esp-1", "esp-1.local", 8266), A("esp-1.local", {10, 0, 0, 5})}),
                   Answer({A("esp-1.local", {0, 0, 0, 0})})},
                  {"esp-1 esp-1.local 10.0.0.5 8266  no"}},
        MergeCase{"PortZeroNotTaken",
                  {Answer({Srv("esp-1", "esp-1.local", 8266), A("esp-1.local", {10, 0, 0, 5})}),
                   Answer({Srv("esp-1", "esp-1.local", 0)})},
                  {"esp-1 esp-1.local 10.0.0.5 8266  no"}},
        MergeCase{"AddressBackAfterItsGoodbye",
                  {Answer({Srv("esp-1", "esp-1.local", 8266), A("esp-1.local", {10, 0, 0, 5})}),
                   Answer({A("esp-1.local", {10, 0, 0, 5}, true, 0)}),
                   Answer({A("esp-1.local", {10, 0, 0, 6})})},
                  {"esp-1 esp-1.local 10.0.0.6 8266  no"}},
        MergeCase{"ServiceMovedToAHostWithoutAddress",
                  {Answer({Srv("esp-1", "old.local", 8266), A("old.local", {10, 0, 0, 5})}),
                   Answer({Srv("esp-1", "new.local", 8266)})},
                  {}},
        MergeCase{"ServiceMovedAndItsNewHostAnswers",
                  {Answer({Srv("esp-1", "old.local", 8266), A("old.local", {10, 0, 0, 5})}),
                   Answer({Srv("esp-1", "new.local", 8266)}), Answer({A("new.local", {10, 0, 0, 6})})},
                  {"esp-1 new.local 10.0.0.6 8266  no"}},
        MergeCase{"QueriesAreNoAnswers",
                  {[] {
                    // A service record and an address are enough for a listed board, as
                    // NoTxtRecord shows, so the empty result here can come only from the cleared
                    // flags.
                    TDnsMessage m = Answer(
                        {Srv("esp-1", "esp-1.local", 8266), A("esp-1.local", {10, 0, 0, 5})});
                    m.flags = 0;  // a query carrying known answers
                    return m;
                  }()},
                  {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct AddressCase {
  const char* name;
  TIpv4 address;
  int port;
  bool on_loopback;  // the answer came in on a loopback interface
  bool listed;
};

void PrintTo(const AddressCase& c, std::ostream* os) {
  *os << c.name;
}

class Believed : public ::testing::TestWithParam<AddressCase> {};

// Anyone on the link can answer: a whole board is listed only where a board can be.
TEST_P(Believed, OnlyWhereABoardCanBe) {
  const AddressCase& c = GetParam();
  TBoardCollector collector;
  // Name, service and address come in one message, so no row depends on merging and only the
  // address, the port and the arrival interface can decide.
  collector.Add(
      Answer({Ptr("esp-1"), Srv("esp-1", "esp-1.local", c.port), A("esp-1.local", c.address)}),
      c.on_loopback);
  const std::string line =
      "esp-1 esp-1.local " + Ipv4Text(c.address) + " " + std::to_string(c.port) + "  no";
  // A refused address or port must leave no board at all, not a board with an empty address list.
  EXPECT_EQ(Lines(collector),
            c.listed ? std::vector<std::string>{line} : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Answers, Believed,
    ::testing::Values(AddressCase{"Ordinary", {10, 0, 0, 5}, 8266, false, true},
                      AddressCase{"ThisNetwork", {0, 0, 0, 0}, 8266, false, false},
                      AddressCase{"ThisNetworksLast", {0, 255, 255, 255}, 8266, false, false},
                      AddressCase{"FirstAfterThisNetwork", {1, 0, 0, 1}, 8266, false, true},
                      AddressCase{"AllHosts", {224, 0, 0, 1}, 8266, false, false},
                      AddressCase{"MulticastsLast", {239, 255, 255, 255}, 8266, false, false},
                      AddressCase{"LastBeforeMulticast", {223, 255, 255, 254}, 8266, false, true},
                      AddressCase{"Reserved", {240, 0, 0, 1}, 8266, false, false},
                      AddressCase{"Broadcast", {255, 255, 255, 255}, 8266, false, false},
                      AddressCase{"LoopbackFromTheNetwork", {127, 0, 0, 9}, 8266, false, false},
                      AddressCase{"LoopbackOnLoopback", {127, 0, 0, 9}, 8266, true, true},
                      AddressCase{"BesideLoopback", {126, 255, 255, 255}, 8266, false, true},
                      AddressCase{"AfterLoopback", {128, 0, 0, 1}, 8266, false, true},
                      AddressCase{"OrdinaryOnLoopback", {10, 0, 0, 5}, 8266, true, true},
                      AddressCase{"MulticastOnLoopback", {224, 0, 0, 1}, 8266, true, false},
                      AddressCase{"PortZero", {10, 0, 0, 5}, 0, false, false},
                      AddressCase{"PortZeroOnLoopback", {127, 0, 0, 9}, 0, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct FloodCase {
  const char* name;
  // A plain function pointer, so the lambdas in the rows must not capture anything. Each call gets
  // a new name, which keeps the flood from collapsing into repeats of one entry.
  TDnsMessage (*part)(const std::string& unique);  // one answer of the flood
};

void PrintTo(const FloodCase& c, std::ostream* os) {
  *os << c.name;
}

class Flood : public ::testing::TestWithParam<FloodCase> {};

// 10,000 answers that each start a board or a host and never finish it, with the real board's
// whole answer in the middle: it is listed, alone, and what waits stays within its bounds.
TEST_P(Flood, NeitherHidesTheRealBoardNorGrows) {
  TBoardCollector collector;
  for (int i = 0; i < 10000; ++i) {
    // 5,000 flood answers come before the real board and 5,000 after it, so it must both find room
    // in a full collector and not be pushed out later.
    if (i == 5000) {
      collector.Add(Answer({Ptr("real"), Srv("real", "real.local", 8266), Txt("real", kTxt),
                            A("real.local", {10, 0, 0, 5})}));
    }
    collector.Add(GetParam().part("flood-" + std::to_string(i)));
    // Checked after every message, because a total that grows past its bound and shrinks again
    // would not show at the end. ASSERT stops at the first excess and names its round.
    ASSERT_LE(collector.Waiting(), TBoardCollector::kMaxWaiting) << "after " << i;
    ASSERT_LE(collector.WaitingHosts(), TBoardCollector::kMaxWaitingHosts) << "after " << i;
  }
  EXPECT_EQ(Lines(collector),
            std::vector<std::string>{"real real.local 10.0.0.5 8266 ESP8266_NODEMCU yes"});
}

// Each part lacks something a listed board needs: a service record, an address, or both. The last
// one is complete in form, but its address is multicast and therefore refused.
INSTANTIATE_TEST_SUITE_P(
    Parts, Flood,
    ::testing::Values(
        FloodCase{"BareNames", [](const std::string& u) { return Answer({Ptr(u)}); }},
        FloodCase{"ServicesOnHostsWithoutAddress",
                  [](const std::string& u) {
                    return Answer({Ptr(u), Srv(u, u + ".local", 8266)});
                  }},
        FloodCase{"TextsOnly", [](const std::string& u) { return Answer({Txt(u, kTxt)}); }},
        FloodCase{"AddressesOfNoService",
                  [](const std::string& u) {
                    return Answer({A(u + ".local", {10, 0, 0, 9})});
                  }},
        FloodCase{"ServicesAtForgedAddresses",
                  [](const std::string& u) {
                    return Answer({Srv(u, u + ".local", 8266), A(u + ".local", {224, 0, 0, 1})});
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BoardCollector, HoldsABoundedNumberOfBoards) {
  TBoardCollector collector;
  for (int i = 0; i < 1000; ++i) {
    const std::string name = "b" + std::to_string(i);
    collector.Add(Answer({Srv(name, name + ".local", 8266),
                          A(name + ".local", {10, 0, static_cast<std::uint8_t>(i >> 8),
                                              static_cast<std::uint8_t>(i)})}));
  }
  const auto boards = collector.Boards();
  // The limit is written as a number, so a change of it in the collector shows up here.
  EXPECT_EQ(boards.size(), 256u);
}

// A place that a listed board gives up goes to the oldest complete board left waiting.
TEST(BoardCollector, APlaceGivenUpGoesToAWaitingBoard) {
  TBoardCollector collector;
  // The bound is inclusive: 257 boards are sent, b1000 to b1256, one more than can be listed.
  for (int i = 0; i <= 256; ++i) {
    // Starting at 1000 gives all names four digits, so that order by name equals order of arrival.
    // With bare numbers "b10" would sort before "b2".
    const std::string name = "b" + std::to_string(1000 + i);
    collector.Add(Answer({Srv(name, name + ".local", 8266),
                          A(name + ".local", {10, 0, static_cast<std::uint8_t>(i >> 8),
                                              static_cast<std::uint8_t>(i)})}));
  }
  ASSERT_EQ(collector.Boards().size(), 256u);
  // The late b1256 must wait; it may not push out a board already listed.
  EXPECT_EQ(collector.Boards().back().name, "b1255");
  // A service record with ttl 0 is the goodbye of b1000.
  collector.Add(Answer({Srv("b1000", "b1000.local", 8266, 0)}));
  const auto boards = collector.Boards();
  ASSERT_EQ(boards.size(), 256u);
  EXPECT_EQ(boards.front().name, "b1001");
  // b1256 was not sent again, so its records must have been kept while it waited.
  EXPECT_EQ(boards.back().name, "b1256");
}

}  // namespace
}  // namespace zelkora::testing
