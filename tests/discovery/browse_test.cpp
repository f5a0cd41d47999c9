// Browsing in the suite's own network against simulated devices on loopback.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "discovery/answer_address.h"
#include "discovery/board_browse.h"
#include "discovery/board_collector.h"
#include "discovery/dns_message.h"
#include "discovery/mdns_socket.h"
#include "own_network_fixture.h"
#include "support/fd_leak_check.h"

namespace zelkora::testing {
namespace {

using namespace std::chrono_literals;

// Runs BrowseBoards against device simulators started through the OwnNetworkTest fixture and
// checks the boards it returns, the time it takes or the problem it reports. Quick keeps a browse
// to 1.5 seconds. Where a test needs something to happen during the browse, a second thread sends
// or cancels beside it, and that thread is joined before the outcome is checked, since an early
// return would destroy a running std::thread and end the program.
TBrowseOptions Quick() {
  TBrowseOptions options;
  options.timeout_ms = 1500;
  return options;
}

TEST_F(OwnNetworkTest, FindsTheDeviceWithItsRecords) {
  const sim::DeviceSim& device = StartDevice("esp8266-sim", "127.0.0.1", "secret");
  std::string problem;
  const auto boards = BrowseBoards(Quick(), nullptr, &problem);
  EXPECT_EQ(problem, "");
  // ASSERT rather than EXPECT, because the lines below index the vector.
  ASSERT_EQ(boards.size(), 1u);
  EXPECT_EQ(boards[0].name, "esp8266-sim");
  EXPECT_EQ(boards[0].host, "esp8266-sim.local");
  EXPECT_EQ(boards[0].addresses, std::vector<std::string>{"127.0.0.1"});
  EXPECT_EQ(boards[0].port, device.UdpPort());
  EXPECT_EQ(boards[0].board, "generic");
  EXPECT_TRUE(boards[0].password);
}

TEST_F(OwnNetworkTest, TwoDevicesBothFoundAndAStoppedOneNoMore) {
  sim::DeviceSim& kitchen = StartDevice("kitchen", "127.0.0.2");
  const sim::DeviceSim& garage = StartDevice("garage", "127.0.0.3", "secret");
  auto boards = BrowseBoards(Quick());
  ASSERT_EQ(boards.size(), 2u);
  // Boards come sorted by name, so garage is first although kitchen was started first.
  EXPECT_EQ(boards[0].name, "garage");
  EXPECT_EQ(boards[0].addresses, std::vector<std::string>{"127.0.0.3"});
  EXPECT_EQ(boards[0].port, garage.UdpPort());
  EXPECT_TRUE(boards[0].password);
  EXPECT_EQ(boards[1].name, "kitchen");
  EXPECT_EQ(boards[1].addresses, std::vector<std::string>{"127.0.0.2"});
  EXPECT_EQ(boards[1].port, kitchen.UdpPort());
  EXPECT_FALSE(boards[1].password);

  kitchen.Stop();
  boards = BrowseBoards(Quick());
  ASSERT_EQ(boards.size(), 1u);
  EXPECT_EQ(boards[0].name, "garage");
}

TEST_F(OwnNetworkTest, AnnouncementsCountWithoutAQuery) {
  // What the device sends after its start, heard without asking; then it goes, so that no
  // query of the browse finds anybody.
  discovery::TMdnsSocket socket;
  std::string error;
  const auto interfaces = discovery::ChooseInterfaces({});
  // The socket must be open before the device starts, or its first announcements could be missed.
  ASSERT_TRUE(socket.Open(interfaces, error)) << error;
  sim::DeviceSim& device = StartDevice("late", "127.0.0.4");
  std::vector<std::vector<std::uint8_t>> announced;
  discovery::TBoardCollector heard;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  // The empty check comes first, so that element 0 is read only when it exists.
  while (heard.Boards().empty() || heard.Boards()[0].addresses.empty()) {
    ASSERT_LT(std::chrono::steady_clock::now(), until) << "the device announced nothing";
    const auto datagram = socket.Receive(50);
    if (!datagram) continue;
    if (const auto message = discovery::ParseDnsMessage(datagram->bytes)) {
      heard.Add(*message, discovery::ArrivedOnLoopback(*datagram, interfaces));
      // Every parsed message up to the complete board is kept as raw bytes, since the records may
      // be spread over several.
      announced.push_back(datagram->bytes);
    }
  }
  device.Stop();

  // Its announcements, sent again all through the browse, are all the browse can hear; one
  // reaches it however late it starts listening.
  std::atomic<bool> done{false};
  std::thread announce([&] {
    while (!done) {
      for (const auto& bytes : announced) {
        for (const auto& via : socket.Joined())
          socket.Send(bytes, via);
      }
      std::this_thread::sleep_for(100ms);
    }
  });
  const auto boards = BrowseBoards(Quick());
  // Set only after the browse has returned, so the announcements last as long as it listens.
  done = true;
  announce.join();
  ASSERT_EQ(boards.size(), 1u);
  EXPECT_EQ(boards[0].name, "late");
  EXPECT_EQ(boards[0].addresses, std::vector<std::string>{"127.0.0.4"});
}

TEST_F(OwnNetworkTest, BadAnswersBesideAGoodOneDoNoHarm) {
  StartDevice("good", "127.0.0.2");
  std::atomic<bool> done{false};
  // Another sender floods the group with bytes that are no message and with cut messages.
  std::thread flood([&] {
    discovery::TMdnsSocket socket;
    std::string error;
    // A failed ASSERT leaves only this lambda: the test is marked as failed, but the browse below
    // still runs and the join still works.
    ASSERT_TRUE(socket.Open(discovery::ChooseInterfaces({}), error)) << error;
    std::uint8_t junk[] = {0, 0, 0x84, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0xC0, 12, 0xC0, 13};
    while (!done) {
      for (const auto& via : socket.Joined())
        socket.Send(junk, via);
      // Changes the last of the 16 bytes each round, wrapping from 255 to 0, so the flood is not
      // one repeated datagram.
      junk[15]++;
      std::this_thread::sleep_for(1ms);
    }
  });
  const auto boards = BrowseBoards(Quick());
  done = true;
  flood.join();
  ASSERT_EQ(boards.size(), 1u);
  EXPECT_EQ(boards[0].name, "good");
}

TEST_F(OwnNetworkTest, CancelEndsTheBrowse) {
  TCancelToken cancel;
  TBrowseOptions options;
  // Far above the 10 seconds allowed below, so a browse that ignores the cancel at about 100 ms
  // cannot pass by running out.
  options.timeout_ms = 60000;
  std::thread canceller([&] {
    std::this_thread::sleep_for(100ms);
    cancel.Cancel("window closed");
  });
  const auto start = std::chrono::steady_clock::now();
  BrowseBoards(options, &cancel);
  canceller.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << "the browse ran its whole time";
}

TEST_F(OwnNetworkTest, ProblemsAreOneLine) {
  const int descriptors = OpenDescriptorCount();
  TBrowseOptions options = Quick();
  options.interfaces = {"nosuch0"};
  std::string problem;
  EXPECT_TRUE(BrowseBoards(options, nullptr, &problem).empty());
  EXPECT_EQ(problem, "Discovery: no interface named nosuch0 is up");

  // A program that holds port 5353 for itself alone.
  const int holder = ::socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(holder, 0);
  // Zeroed, so the address stays INADDR_ANY and the port is held on all local addresses. No reuse
  // option is set on the holder, which is what keeps other sockets from sharing the port.
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(5353);
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
  // Cleared so that the text of the first failure cannot pass for that of the second.
  problem.clear();
  EXPECT_TRUE(BrowseBoards(Quick(), nullptr, &problem).empty());
  ::close(holder);
  EXPECT_EQ(problem, "Discovery: cannot use UDP port 5353: Address already in use");
  // Counted after the holder is closed, so a difference would come from a descriptor that one of
  // the two failed browses left open.
  EXPECT_EQ(OpenDescriptorCount(), descriptors);
}

}  // namespace
}  // namespace zelkora::testing
