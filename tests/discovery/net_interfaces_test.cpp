// Which interfaces a browse uses: those named, else those of the variable, else every one that
// is up and has multicast; and which interface holds an address.

#include <gtest/gtest.h>

#include <cstdlib>

#include "discovery/net_interfaces.h"

namespace zelkora::testing {
namespace {

using namespace discovery;
using net::TNetInterface;

// Loopback defaults to false, so the lo row alone has to state it.
TNetInterface Interface(const char* name, TIpv4 address, TIpv4 mask, bool up, bool multicast,
                        bool loopback = false) {
  TNetInterface i;
  i.name = name;
  i.address = address;
  i.netmask = mask;
  i.up = up;
  i.multicast = multicast;
  i.loopback = loopback;
  return i;
}

const std::vector<TNetInterface> kAll{
    Interface("lo", {127, 0, 0, 1}, {255, 0, 0, 0}, true, false, true),
    Interface("eth0", {192, 168, 1, 5}, {255, 255, 255, 0}, true, true),
    Interface("eth0", {10, 1, 0, 5}, {255, 255, 0, 0}, true, true),  // a second address
    Interface("wlan0", {10, 9, 0, 2}, {255, 255, 255, 0}, false, true),
    Interface("tun0", {10, 8, 0, 2}, {255, 255, 255, 255}, true, false),
};

// Sets the variable for one test and puts back what was there.
class VariableSet {
 public:
  explicit VariableSet(const char* value) {
    // The old value is copied into a string before the change, because setenv and unsetenv may
    // invalidate the pointer getenv returned.
    if (const char* old = std::getenv(kInterfacesVariable)) old_ = old;
    // Null removes the variable, while "" leaves it set but empty; the table tests both.
    if (value != nullptr) {
      ::setenv(kInterfacesVariable, value, 1);
    } else {
      ::unsetenv(kInterfacesVariable);
    }
  }
  ~VariableSet() {
    // An empty optional means the variable was not set, which differs from a variable set to "".
    if (old_) {
      ::setenv(kInterfacesVariable, old_->c_str(), 1);
    } else {
      ::unsetenv(kInterfacesVariable);
    }
  }

 private:
  std::optional<std::string> old_;
};

// Joining in the given order lets one comparison check members, order and duplicates: eth0 chosen
// once per address would read "eth0 eth0".
std::string Names(const std::vector<TNetInterface>& chosen) {
  std::string names;
  for (const auto& i : chosen)
    names += (names.empty() ? "" : " ") + i.name;
  return names;
}

struct ChoiceCase {
  const char* variable;  // nullptr: not set
  std::vector<std::string> names;
  std::string chosen;
};

TEST(NetInterfaces, ChosenByNameVariableOrMulticast) {
  for (const ChoiceCase& c : {
           ChoiceCase{nullptr, {}, "eth0"}, ChoiceCase{"", {}, "eth0"}, ChoiceCase{"lo", {}, "lo"},
           ChoiceCase{" lo , tun0,", {}, "lo tun0"}, ChoiceCase{"wlan0", {}, ""},  // down
           ChoiceCase{"nosuch0", {}, ""},
           ChoiceCase{"lo", {"tun0"}, "tun0"},  // named ones win over the variable
       }) {
    VariableSet set(c.variable);
    const auto chosen = ChooseInterfaces(c.names, kAll);
    EXPECT_EQ(Names(chosen), c.chosen) << (c.variable ? c.variable : "(unset)");
    if (c.chosen == "eth0") {
      EXPECT_EQ(chosen[0].address, (TIpv4{192, 168, 1, 5})) << "the interface's first address";
    }
  }
}

TEST(NetInterfaces, TheOneHoldingAnAddress) {
  EXPECT_EQ(InterfaceHolding({127, 0, 0, 3}, kAll).value_or(TNetInterface{}).name, "lo");
  EXPECT_EQ(InterfaceHolding({10, 1, 200, 7}, kAll).value_or(TNetInterface{}).name, "eth0");
  EXPECT_FALSE(InterfaceHolding({172, 16, 0, 1}, kAll).has_value());
}

TEST(NetInterfaces, Ipv4Text) {
  EXPECT_EQ(Ipv4FromText("127.0.0.2"), (TIpv4{127, 0, 0, 2}));
  for (const char* bad : {"", "1.2.3", "1.2.3.4.5", "1.2.3.256", "1..2.3", "::1", "a.b.c.d"}) {
    EXPECT_FALSE(Ipv4FromText(bad).has_value()) << bad;
  }
  EXPECT_EQ(Ipv4Text({192, 0, 2, 255}), "192.0.2.255");
}

}  // namespace
}  // namespace zelkora::testing
