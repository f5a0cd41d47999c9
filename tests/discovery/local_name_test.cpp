// A device's ".local" name, resolved over multicast DNS where the system's resolver knows
// nothing of it (the suite's own network has no name service at all).

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "discovery/local_name.h"
#include "flash/block_socket.h"
#include "flash/run_flash.h"
#include "own_network_fixture.h"
#include "support/fd_leak_check.h"
#include "support/temp_dir.h"

namespace zelkora::testing {
namespace {

using namespace std::chrono_literals;

class Lines : public IFlashEvents {
 public:
  void LogLine(std::string_view line) override { lines.emplace_back(line); }
  void Progress(int, int) override {}
  void LocalPortChosen(const std::string&) override {}
  std::optional<std::string> PasswordWanted(std::string_view) override { return std::nullopt; }

  // The lines without their time stamps.
  std::vector<std::string> Messages() const {
    std::vector<std::string> messages;
    for (const std::string& line : lines) {
      const auto second_space = line.find(' ', line.find(' ') + 1);
      messages.push_back(line.substr(second_space + 1));
    }
    return messages;
  }
  std::vector<std::string> lines;
};

TEST_F(OwnNetworkTest, QueryFindsTheDeviceInAnyCase) {
  StartDevice("esp8266-sim", "127.0.0.2");
  for (const char* name : {"esp8266-sim.local", "ESP8266-Sim.LOCAL."}) {
    EXPECT_EQ(discovery::QueryLocalName(name, kWaitMs), (discovery::TIpv4{127, 0, 0, 2})) << name;
  }
}

TEST_F(OwnNetworkTest, SocketLayerReachesTheDeviceByItsLocalName) {
  StartDevice("board-7", "127.0.0.3");
  TUDPBlockSocket socket;
  std::vector<std::string> trace;
  socket.OnStatus = [&](TBlockSocket*, THookSocketReason reason, std::string_view value) {
    if (reason == THookSocketReason::HR_ResolvingEnd) trace.emplace_back(value);
  };
  socket.Connect("board-7.local", "8266");
  EXPECT_EQ(socket.LastErrorCode(), 0) << socket.LastErrorText();
  EXPECT_EQ(socket.GetRemoteSinIP(), "127.0.0.3");
  EXPECT_EQ(trace, std::vector<std::string>{"127.0.0.3:8266"});
}

TFlashRequest RequestFor(const TempDir& dir, const std::string& address, int port) {
  const std::string image = dir.PathOf("firmware.bin");
  std::ofstream(image, std::ios::binary) << ImageBytes(3000);
  TFlashRequest request;
  request.image_file = image;
  request.device_address = address;
  request.device_port = std::to_string(port);
  return request;
}

TEST_F(OwnNetworkTest, FlashRunByLocalNameLogsAsByAddress) {
  const sim::DeviceSim& device = StartDevice("esp8266-sim", "127.0.0.2");
  TempDir dir;
  Lines by_name;
  TCancelToken cancel;
  const TFlashOutcome outcome =
      RunFlash(RequestFor(dir, "esp8266-sim.local", device.UdpPort()), by_name, cancel);
  ASSERT_EQ(outcome.result, TFlashResult::Updated) << ::testing::PrintToString(by_name.lines);
  Lines by_address;
  RunFlash(RequestFor(dir, "127.0.0.2", device.UdpPort()), by_address, cancel);
  auto expected = by_address.Messages();
  for (std::string& line : expected) {
    if (line.rfind("Send invitation to ESP @ 127.0.0.2", 0) == 0)
      line.replace(25, 9, "esp8266-sim.local");
  }
  EXPECT_EQ(by_name.Messages(), expected);
}

TEST_F(OwnNetworkTest, NameNobodyAnswersEndsTheRunInOneLine) {
  StartDevice("esp8266-sim", "127.0.0.2");  // answers for its own name only
  const int descriptors = OpenDescriptorCount();
  TempDir dir;
  Lines lines;
  TCancelToken cancel;
  const auto start = std::chrono::steady_clock::now();
  const TFlashOutcome outcome = RunFlash(RequestFor(dir, "nobody-here.local", 8266), lines, cancel);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(outcome.result, TFlashResult::Failed);
  const auto messages = lines.Messages();
  ASSERT_EQ(messages.size(), 3u) << ::testing::PrintToString(messages);
  EXPECT_EQ(messages[1].rfind("Send invitation to ESP @ nobody-here.local with MD5[", 0), 0u);
  EXPECT_EQ(messages[2].rfind("ERROR: ", 0), 0u) << messages[2];
  EXPECT_LT(took, 10s) << "a resolution must not wait out a resolver's time-out";
  EXPECT_EQ(OpenDescriptorCount(), descriptors);
}

}  // namespace
}  // namespace zelkora::testing
