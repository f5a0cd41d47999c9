// Starting, stopping and serving once: nothing hangs and nothing stays open.
#include <chrono>
#include <stdexcept>
#include <thread>

#include "device_fixture.h"
#include "support/fd_leak_check.h"

namespace zelkora::testing {
namespace {

// Checks how the device comes to an end: by itself after one invitation, by Stop() or destruction
// in the middle of a wait, and by a Start() that cannot bind. Before stopping it, a test reads the
// reply or count that precedes the wait, so that the device is known to have got that far. The
// polling here serves the case where the device stops on its own; it allows 150 pauses of 20 ms,
// about 3 s.
bool WaitUntilStopped(const sim::DeviceSim& device) {
  for (int i = 0; i < 150 && device.Running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Asked once more, so that a stop during the last pause still counts.
  return !device.Running();
}

TEST_F(DeviceTest, OnceServesTheFirstInvitationItTakesThenStops) {
  sim::SimOptions o = Fast();
  o.once = true;
  // A refused invitation also uses up the one the device serves, and it needs no data connection
  // to finish.
  o.reply = sim::SimOptions::Reply::Err;
  StartDevice(o);
  const std::string invitation = "0 4000 1000 0123456789abcdef0123456789abcdef\r\n";

  tool_.Send(DevicePort(), "garbage");
  ASSERT_TRUE(device_->WaitSessions(1, kWaitMs));
  EXPECT_TRUE(device_->Running()) << "an ignored datagram is not the one invitation";

  tool_.Send(DevicePort(), invitation);
  ASSERT_TRUE(tool_.Reply(kWaitMs).has_value());
  EXPECT_TRUE(WaitUntilStopped(*device_));

  tool_.Send(DevicePort(), invitation);
  EXPECT_FALSE(tool_.Reply(100).has_value());
  // The garbage and the invitation make two sessions, so a third would mean that the stopped
  // device still took a datagram.
  EXPECT_FALSE(device_->WaitSessions(3, 100));
}

TEST_F(DeviceTest, StopEndsADataConnectionThatWaitsForData) {
  sim::SimOptions o = Fast();
  // Far longer than the test, so that only Stop() can end the connection and not the idle timeout.
  o.idle_timeout_ms = 60000;
  StartDevice(o);
  const std::string image = ImageBytes(3 * kPiece);
  Open(image);
  // SendPieces does not read after its last piece, and here the first is the last, so its count is
  // still to be read.
  SendPieces(image, 1);
  // Once the piece is acknowledged the device holds nothing unread and waits for the next.
  ASSERT_EQ(tool_.NextBytes(kWaitMs), "1460");

  device_->Stop();

  EXPECT_FALSE(device_->Running());
  EXPECT_EQ(tool_.ReadToEnd().end, End::Closed);
  ASSERT_EQ(device_->Sessions().size(), 1u);
  // Only 1460 of 4380 bytes arrived, so no verdict was reached, yet the session is recorded.
  EXPECT_EQ(device_->Sessions()[0].verdict, "");
}

TEST_F(DeviceTest, DestroyingTheDeviceInsideItsPausesReturns) {
  sim::SimOptions o;  // the device's own pauses
  // The reply is sent before this pause, so reading it shows that the device has begun the minute
  // it would wait before connecting.
  o.connect_delay_ms = 60000;
  StartDevice(o);
  tool_.Send(DevicePort(), tool_.InvitationFor(ImageBytes(10)));
  ASSERT_TRUE(tool_.Reply(kWaitMs).has_value());

  // Has to cut the pause short; a destructor that sat it out would hold the test for up to a
  // minute.
  device_.reset();

  EXPECT_FALSE(tool_.Accept(0)) << "stopped before it connected";
}

TEST_F(DeviceTest, StopsDuringTheWaitBeforeTheFinalOk) {
  StartDevice(sim::SimOptions{});  // waits about 1 s before its "OK"
  const std::string image = ImageBytes(100);
  Open(image);
  tool_.SendData(image);
  // The count comes before the pause, so Stop() below falls between the count and the final "OK".
  EXPECT_EQ(tool_.NextBytes(kWaitMs), "100");

  device_->Stop();

  const Tail tail = tool_.ReadToEnd();
  EXPECT_EQ(tail.end, End::Closed);
  // The verdict stands in the session although the pause before sending it was cut short. What the
  // tail holds is left open.
  EXPECT_EQ(device_->Sessions().at(0).verdict, "OK");
}

struct BindCase {
  const char* name;
  std::string address;
  bool port_taken;
};

void PrintTo(const BindCase& c, std::ostream* os) {
  *os << c.name;
}

class BindFailure : public ::testing::TestWithParam<BindCase> {};

TEST_P(BindFailure, StartThrowsAndLeavesNothingOpen) {
  const BindCase& c = GetParam();
  // Port 0 lets the system choose a free port, and LocalAddress then tells which. The socket stays
  // open to the end of the test and so keeps that port occupied.
  net::Address local;
  ASSERT_TRUE(net::MakeAddress("127.0.0.1", 0, &local));
  std::string error;
  net::Socket taken = net::UdpBind(local, &error);
  ASSERT_TRUE(taken.Valid()) << error;
  net::Address bound;
  net::LocalAddress(taken, &bound);

  sim::SimOptions o;
  o.bind_address = c.address;
  // The bad address gets port 0, so that a busy port cannot be the reason for its failure.
  o.udp_port = c.port_taken ? net::AddressPort(bound) : 0;
  sim::DeviceSim device(o);
  // Counted after the blocking socket and the device exist, so a difference can only come from
  // Start().
  const int before = OpenDescriptorCount();
  try {
    device.Start();
    ADD_FAILURE() << "Start did not throw";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("cannot bind UDP"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(device.Running());
  // Checked while the device is still alive, so its destructor cannot hide a descriptor that
  // Start() left open.
  EXPECT_EQ(OpenDescriptorCount(), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, BindFailure,
                         ::testing::Values(BindCase{"PortInUse", "127.0.0.1", true},
                                           BindCase{"NotAnAddress", "device.local", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zelkora::testing
