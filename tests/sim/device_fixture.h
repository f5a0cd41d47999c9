#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sim/device_sim.h"
#include "support/temp_dir.h"
#include "tool_side.h"

namespace zelkora::testing {

constexpr int kPiece = 1460;
constexpr int kWaitMs = 3000;  // bounds a wait for something that must come

// A device on an ephemeral loopback port, without its own pauses, and the tool's side.
class DeviceTest : public ::testing::Test {
 protected:
  static sim::SimOptions Fast() {
    sim::SimOptions o;
    o.zero_delay = true;
    return o;
  }

  sim::DeviceSim& StartDevice(sim::SimOptions o = Fast()) {
    o.udp_port = 0;
    device_ = std::make_unique<sim::DeviceSim>(o);
    device_->Start();
    return *device_;
  }

  int DevicePort() const { return device_->UdpPort(); }

  // The i-th session, once it has ended.
  sim::SimSession Session(std::size_t i = 0) {
    EXPECT_TRUE(device_->WaitSessions(i + 1, kWaitMs)) << "session " << i << " did not end";
    const auto sessions = device_->Sessions();
    return sessions.size() > i ? sessions[i] : sim::SimSession{};
  }

  bool HasEvent(const std::string& prefix) const {
    for (const auto& e : device_->Events())
      if (e.rfind(prefix, 0) == 0) return true;
    return false;
  }

  // Invites the device for this image, expects "OK" and takes the connection back.
  void Open(const std::string& image) {
    tool_.Send(DevicePort(), tool_.InvitationFor(image));
    const auto reply = tool_.Reply(kWaitMs);
    ASSERT_TRUE(reply.has_value()) << "no reply";
    ASSERT_EQ(reply->text, "OK");
    ASSERT_TRUE(tool_.Accept(kWaitMs)) << "the device did not connect";
  }

  // Sends the first `pieces` pieces one by one and collects what comes after each but the last,
  // like a sender that waits for each acknowledgement. ack_wait_ms bounds a wait for nothing.
  std::vector<std::string> SendPieces(const std::string& image, std::size_t pieces,
                                      int ack_wait_ms = kWaitMs) {
    std::vector<std::string> acks;
    for (std::size_t i = 0; i < pieces; ++i) {
      tool_.SendData(image.substr(i * kPiece, kPiece));
      if (i + 1 < pieces) acks.push_back(tool_.NextBytes(ack_wait_ms));
    }
    return acks;
  }

  static std::size_t PiecesOf(const std::string& image) {
    return (image.size() + kPiece - 1) / kPiece;
  }

  ToolSide tool_;
  std::unique_ptr<sim::DeviceSim> device_;
};

}  // namespace zelkora::testing
