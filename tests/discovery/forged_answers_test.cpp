// Browsing beside a stranger who answers for boards that are not there: only what a board can
// be is listed, and a flood of parts does not keep the real board out.

#include <stdlib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <span>
#include <thread>

#include "discovery/board_browse.h"
#include "discovery/dns_name.h"
#include "discovery/local_name.h"
#include "discovery/mdns_socket.h"
#include "own_network_fixture.h"
#include "sim/board_records.h"
#include "tap_interface.h"

namespace zelkora::testing {
namespace {

using namespace std::chrono_literals;
using discovery::TIpv4;

// A stranger on the link: `next` sends its i-th answer (false once it has none left), called
// until the stranger is stopped, with a pause after every `burst` calls.
class Stranger {
 public:
  Stranger(std::function<bool(int)> next, int burst, std::chrono::milliseconds pause)
      : thread_([this, next = std::move(next), burst, pause] {
          for (int i = 0; !stop_; ++i) {
            if (next(i)) ++sent_;
            if (i % burst == burst - 1) std::this_thread::sleep_for(pause);
          }
        }) {}
  ~Stranger() { Stop(); }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  int Sent() const { return sent_; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<int> sent_{0};
  std::thread thread_;  // last: it starts once the rest is there
};

// The group on loopback, as a responder on this machine sends there.
class LoopbackGroup {
 public:
  LoopbackGroup() {
    std::string error;
    EXPECT_TRUE(socket_.Open(discovery::ChooseInterfaces({"lo"}), error)) << error;
  }
  bool Send(std::span<const std::uint8_t> message) {
    return !socket_.Joined().empty() && socket_.Send(message, socket_.Joined().front());
  }

 private:
  discovery::TMdnsSocket socket_;
};

std::vector<std::string> Names(const std::vector<TBoard>& boards) {
  std::vector<std::string> names;
  for (const TBoard& b : boards)
    names.push_back(b.name + "@" + (b.addresses.empty() ? "" : b.addresses.front()) + ":" +
                    std::to_string(b.port));
  return names;
}

struct ForgedCase {
  const char* name;
  TIpv4 address;
  int port;
  bool from_network;  // injected on a tap interface, else sent on loopback
  bool believed;      // the address counts
};

void PrintTo(const ForgedCase& c, std::ostream* os) {
  *os << c.name;
}

// A stranger repeats one answer every few milliseconds, on loopback or from the network.
class ForgedAnswer : public OwnNetworkTest, public ::testing::WithParamInterface<ForgedCase> {
 protected:
  void SetUp() override {
    OwnNetworkTest::SetUp();
    if (IsSkipped() || !GetParam().from_network) return;
    tap_ = std::make_unique<TapInterface>();
    if (!tap_->Problem().empty()) GTEST_SKIP() << "needs a tap interface: " << tap_->Problem();
  }

  // The interfaces to listen on.
  std::vector<std::string> Interfaces() const {
    if (!GetParam().from_network) return {"lo"};
    return {"lo", TapInterface::kName};
  }

  void StartStranger(const discovery::TDnsMessage& message) {
    bytes_ = discovery::EncodeDnsMessage(message);
    if (!GetParam().from_network) group_ = std::make_unique<LoopbackGroup>();
    stranger_ = std::make_unique<Stranger>(
        [this](int) {
          return GetParam().from_network ? tap_->InjectMdns(bytes_) : group_->Send(bytes_);
        },
        1, 20ms);
  }

  void StopStranger() {
    stranger_->Stop();
    ASSERT_GT(stranger_->Sent(), 0);
  }

  sim::BoardIdentity Forged() const {
    sim::BoardIdentity identity;
    identity.name = "forged";
    identity.address = GetParam().address;
    identity.port = GetParam().port;
    return identity;
  }

  std::unique_ptr<TapInterface> tap_;
  std::unique_ptr<LoopbackGroup> group_;
  std::vector<std::uint8_t> bytes_;
  std::unique_ptr<Stranger> stranger_;  // last: stopped before what it uses goes
};

// A whole board (PTR, SRV, TXT, A) while the real one answers beside it.
TEST_P(ForgedAnswer, BrowseListsOnlyWhatABoardCanBe) {
  TBrowseOptions options;
  options.timeout_ms = 1500;
  options.interfaces = Interfaces();
  const sim::DeviceSim& real = StartDevice("real", "127.0.0.2");
  StartStranger(sim::ServiceAnswer(Forged()));
  const auto boards = BrowseBoards(options);
  StopStranger();

  const ForgedCase& c = GetParam();
  const std::string real_line = "real@127.0.0.2:" + std::to_string(real.UdpPort());
  const std::string forged_line =
      "forged@" + discovery::Ipv4Text(c.address) + ":" + std::to_string(c.port);
  const std::vector<std::string> listed{forged_line, real_line};
  const std::vector<std::string> real_alone{real_line};
  EXPECT_EQ(Names(boards), c.believed && c.port != 0 ? listed : real_alone);
}

// The forged host's A record, unasked, while its ".local" name is looked up.
TEST_P(ForgedAnswer, LocalNameLookupTakesOnlyAnAddressABoardCanHave) {
  std::string names;
  for (const std::string& name : Interfaces())
    names += (names.empty() ? "" : ",") + name;
  // No device runs here to read the variable meanwhile.
  ::setenv(discovery::kInterfacesVariable, names.c_str(), 1);
  StartStranger(sim::AddressAnswer(Forged()));
  const auto found = discovery::QueryLocalName("forged.local", 1000);
  StopStranger();
  ::setenv(discovery::kInterfacesVariable, "lo", 1);

  const ForgedCase& c = GetParam();
  EXPECT_EQ(found ? discovery::Ipv4Text(*found) : "none",
            c.believed ? discovery::Ipv4Text(c.address) : "none");
}

INSTANTIATE_TEST_SUITE_P(
    Stranger, ForgedAnswer,
    ::testing::Values(ForgedCase{"AllHostsMulticast", {224, 0, 0, 1}, 8266, false, false},
                      ForgedCase{"Broadcast", {255, 255, 255, 255}, 8266, false, false},
                      ForgedCase{"Zero", {0, 0, 0, 0}, 8266, false, false},
                      ForgedCase{"PortZero", {127, 0, 0, 9}, 0, false, true},
                      ForgedCase{"LoopbackFromTheNetwork", {127, 0, 0, 9}, 8266, true, false},
                      // What a board can be counts from either side: the stranger is heard.
                      ForgedCase{"LoopbackOnLoopback", {127, 0, 0, 9}, 8266, false, true},
                      ForgedCase{"OnTheNetwork", {10, 99, 0, 7}, 8266, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// 10,000 answers that each name a new instance and nothing more, before and while the real
// board answers, within the browse's usual time.
TEST_F(OwnNetworkTest, FloodOfBareNamesDoesNotHideTheRealBoard) {
  constexpr int kFlood = 10000;
  std::vector<TBoard> boards;
  std::thread browse([&] { boards = BrowseBoards({}); });
  LoopbackGroup group;
  Stranger flood(
      [&](int i) {
        if (i >= kFlood) return false;
        discovery::TDnsMessage m;
        m.flags = discovery::kFlagResponse | discovery::kFlagAuthoritative;
        discovery::TDnsRecord ptr;
        ptr.name = {"_arduino", "_tcp", "local"};
        ptr.type = discovery::kTypePtr;
        ptr.ttl = 4500;
        ptr.target = {"flood-" + std::to_string(i), "_arduino", "_tcp", "local"};
        m.answers.push_back(ptr);
        return group.Send(discovery::EncodeDnsMessage(m));
      },
      50, 1ms);
  // Well past the old table's 256 before the board starts.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  while (flood.Sent() < 2000 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(5ms);
  const sim::DeviceSim& real = StartDevice("real", "127.0.0.2");
  browse.join();
  const int sent = flood.Sent();  // while the browse ran
  flood.Stop();
  EXPECT_GT(sent, 2000);
  EXPECT_EQ(Names(boards),
            std::vector<std::string>{"real@127.0.0.2:" + std::to_string(real.UdpPort())})
      << sent << " bare names sent";
}

}  // namespace
}  // namespace zelkora::testing
