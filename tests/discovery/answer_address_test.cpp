// Which interface an answer came in on decides whether a loopback address in it counts.

#include <gtest/gtest.h>

#include "discovery/answer_address.h"

namespace zelkora::testing {
namespace {

using namespace discovery;

// Builds one datagram per row and checks ArrivedOnLoopback against a list of two interfaces, lo
// with index 1 and eth0 with index 2. The rows expect a nonzero index to decide alone, whatever
// the source address says, and an index missing from the list to count as not loopback. Only with
// index 0 does the source address decide.
struct ArrivalCase {
  const char* name;
  std::uint32_t interface_index;  // 0: the system did not say
  TIpv4 source;
  bool on_loopback;
};

void PrintTo(const ArrivalCase& c, std::ostream* os) {
  *os << c.name;
}

class Arrival : public ::testing::TestWithParam<ArrivalCase> {};

TEST_P(Arrival, IsOnLoopbackOnlyWhereTheInterfaceIs) {
  net::TNetInterface lo;
  lo.name = "lo";
  lo.index = 1;
  lo.address = {127, 0, 0, 1};
  lo.loopback = true;
  net::TNetInterface eth;
  eth.name = "eth0";
  eth.index = 2;
  eth.address = {10, 0, 0, 1};
  TDatagram datagram;
  datagram.interface_index = GetParam().interface_index;
  datagram.source = GetParam().source;
  // The list is not in index order, so an interface has to be found by its index field and not by
  // its place.
  EXPECT_EQ(ArrivedOnLoopback(datagram, {eth, lo}), GetParam().on_loopback);
}

INSTANTIATE_TEST_SUITE_P(
    Datagrams, Arrival,
    ::testing::Values(ArrivalCase{"OnLoopback", 1, {127, 0, 0, 2}, true},
                      ArrivalCase{"OnLoopbackFromAnOwnAddress", 1, {10, 0, 0, 1}, true},
                      ArrivalCase{"OnTheNetworkFromALoopbackSource", 2, {127, 0, 0, 2}, false},
                      ArrivalCase{"OnAnInterfaceNotListed", 9, {127, 0, 0, 2}, false},
                      ArrivalCase{"NotToldFromLoopback", 0, {127, 0, 0, 1}, true},
                      ArrivalCase{"NotToldFromTheNetwork", 0, {10, 0, 0, 7}, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zelkora::testing
