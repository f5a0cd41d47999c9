// The local port a run listens on and names in its invitation.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>

#include "flash/local_port.h"
#include "flash_run_fixture.h"

namespace zelkora::testing {
namespace {

// Checks which local port a run listens on: one typed in any accepted notation, one drawn at
// random, or one drawn again because the first was taken. The port comes either from
// request_.local_port_text or from ports_, which some tests replace with a scripted source that
// counts its draws. The simulator's session tells which port the invitation named, and
// LocalPortText tells what the user sees, so the two can be compared.
std::string Hex(int value, bool upper) {
  char text[16];
  std::snprintf(text, sizeof text, upper ? "%X" : "%x", static_cast<unsigned>(value));
  return text;
}

// Runs up to the reply, which this device refuses, and gives the port the invitation named.
class LocalPortTest : public FlashRunTest {
 protected:
  void SetUp() override {
    FlashRunTest::SetUp();
    // Test programs running side by side draw the same ports from the same start; this one
    // moves on to a place of its own in the sequence.
    static const bool stepped = [] {
      for (unsigned n = std::random_device{}() % 5000; n > 0; --n)
        RandomBelow(2);
      return true;
    }();
    (void)stepped;
  }

  // The reply "NO" ends the run right after the invitation, so the port can be read without a
  // transfer.
  int RunAndTakePort() {
    sim::SimOptions o;
    o.reply = sim::SimOptions::Reply::Custom;
    o.reply_text = "NO";
    StartDevice(o);
    Image(10);
    EXPECT_EQ(Run(), TFlashResult::Failed);
    EXPECT_EQ(events_.Messages().back(), "Invalid device response: NO");
    return Session().tcp_port;
  }
};

// Blanks and a plus sign may precede the number, and "$", "0x" and "x" mark it as hexadecimal:
// port 20000 would be typed as "$4E20", "0x4e20" or "x4e20".
TEST_F(LocalPortTest, TypedNumbersAreTakenAsTheyAre) {
  const int port = UnusedPort();
  const std::string hex_upper = Hex(port, true);
  const std::string hex_lower = Hex(port, false);
  for (const std::string& text :
       {std::to_string(port), " " + std::to_string(port), "\t+" + std::to_string(port),
        "$" + hex_upper, "0x" + hex_lower, "x" + hex_lower}) {
    SCOPED_TRACE(text);
    request_.random_local_port = false;
    request_.local_port_text = text;
    EXPECT_EQ(RunAndTakePort(), port);
    EXPECT_EQ(LocalPortText(), text) << "a typed port keeps its text";
    // Called by hand so that each round gets its own descriptor check and a fresh count to compare
    // with.
    TearDown();
    SetUp();
  }
}

// A blank or letter after the digits spoils the number, unlike a blank before them, and "0" counts
// as no port either.
TEST_F(LocalPortTest, NoNumberDrawsARandomPort) {
  for (const std::string text : {"", "0", "abc", "4000 ", "4000x"}) {
    SCOPED_TRACE(text);
    request_.random_local_port = false;
    request_.local_port_text = text;
    const int port = RunAndTakePort();
    // The fixture draws 10000 plus a remainder of at most 22766, hence 32766 as the upper end.
    EXPECT_GE(port, 10000);
    EXPECT_LE(port, 32766);
    EXPECT_EQ(LocalPortText(), std::to_string(port));
    TearDown();
    SetUp();
  }
}

TEST_F(LocalPortTest, RandomReplacesATypedNumber) {
  request_.random_local_port = true;
  request_.local_port_text = "4000";
  const int port = RunAndTakePort();
  EXPECT_EQ(LocalPortText(), std::to_string(port));
  EXPECT_GE(port, 10000);
  EXPECT_LE(port, 32766);
}

TEST_F(LocalPortTest, PortsNoSocketCanHaveFailTheBind) {
  Image(10);
  // The last two do not fit in 32 bits. The expected number is taken from PortTextToInt, so the
  // test ties the log line to that conversion and not to a value of its own.
  for (const std::string text : {"-5", "70000", "4294967297", "99999999999999999999999"}) {
    SCOPED_TRACE(text);
    events_.lines.clear();
    request_.random_local_port = false;
    request_.local_port_text = text;
    ASSERT_EQ(Run(), TFlashResult::Failed);
    const auto messages = events_.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1], "ERROR: Invalid argument (local port " +
                               std::to_string(PortTextToInt(text)) + ": Invalid argument)");
  }
}

// Listeners of another program on ports that were free a moment ago.
struct BusyPorts {
  // Each port is looked up while the earlier ones are already held, so the ports differ. The
  // sockets close with this object, which must therefore outlive the run.
  explicit BusyPorts(int n) {
    for (int i = 0; i < n; ++i) {
      auto& other = held.emplace_back(std::make_unique<TTCPBlockSocket>());
      const std::string port = FreeLocalPort();
      other->Bind("0.0.0.0", port);
      other->Listen();
      ports.push_back(std::stoi(port));
    }
  }
  std::vector<std::unique_ptr<TTCPBlockSocket>> held;
  std::vector<int> ports;
};

TEST_F(FlashRunTest, DrawnPortInUseIsDrawnAgain) {
  BusyPorts busy(2);
  const int free_port = std::stoi(FreeLocalPort());
  std::vector<int> sequence = {busy.ports[0], busy.ports[1], free_port};
  std::size_t draws = 0;
  // A draw beyond the script makes at() throw instead of passing unnoticed.
  ports_ = [&] { return sequence.at(draws++); };
  sim::SimOptions o;
  o.zero_delay = true;
  StartDevice(o);
  Image(2000);
  request_.random_local_port = true;
  request_.verbose = true;

  ASSERT_EQ(Run(), TFlashResult::Updated);
  EXPECT_EQ(draws, 3u);
  EXPECT_EQ(LocalPortText(), std::to_string(free_port));
  EXPECT_EQ(Session().tcp_port, free_port);
  const auto messages = events_.Messages();
  for (const int port : sequence) {
    EXPECT_TRUE(Contains(messages, "Lsnr: Bind:: 0.0.0.0:" + std::to_string(port))) << port;
  }
  // Exactly two binds fail, one for each busy port; the third draw succeeds.
  EXPECT_EQ(std::count(messages.begin(), messages.end(),
                       std::string("Lsnr: Error:: 10048,Address already in use")),
            2);
}

// A drawn port free on IPv4 but taken on IPv6: the IPv6 listener draws again too, and the
// invitation names the port it listens on.
TEST_F(FlashRunTest, DrawnPortInUseOnIPv6IsDrawnAgain) {
  TTCPBlockSocket other;
  const int taken = BindFreePort(other, "::1");  // IPv6 only
  other.Listen();
  if (taken == 0 || other.LastErrorCode() != 0) GTEST_SKIP() << "no IPv6 here";
  // Probes whether the IPv6 listener leaves the port free on IPv4. If it does not, the case under
  // test cannot be set up on this machine.
  TTCPBlockSocket v4;  // the same port is free on IPv4
  v4.Bind("0.0.0.0", std::to_string(taken));
  if (v4.LastErrorCode() != 0) GTEST_SKIP() << "the IPv6 listener holds IPv4 too";
  v4.CloseSocket();
  const int free_port = std::stoi(FreeLocalPort());
  std::vector<int> sequence = {taken, free_port};
  std::size_t draws = 0;
  ports_ = [&] { return sequence.at(draws++); };
  sim::SimOptions o;
  o.zero_delay = true;
  // StartDevice copies this address into the request, which is what makes the run listen on IPv6.
  o.bind_address = "::1";
  try {
    StartDevice(o);
  } catch (const std::exception& e) {
    GTEST_SKIP() << "no IPv6 loopback here: " << e.what();
  }
  Image(2000);

  ASSERT_EQ(Run(), TFlashResult::Updated) << ::testing::PrintToString(events_.Messages());
  EXPECT_EQ(draws, 2u);
  EXPECT_EQ(Session().tcp_port, free_port);
}

// The source keeps offering the same busy port, so the run gives up after 20 draws and reports the
// error as it would for a typed port.
TEST_F(FlashRunTest, TwentyDrawsInUseNameTheLastPort) {
  BusyPorts busy(1);
  int draws = 0;
  ports_ = [&] {
    ++draws;
    return busy.ports[0];
  };
  StartDevice();
  Image(100);
  request_.random_local_port = true;

  ASSERT_EQ(Run(), TFlashResult::Failed);
  EXPECT_EQ(draws, 20);
  EXPECT_EQ(events_.Messages().back(), "ERROR: Invalid argument (local port " +
                                           std::to_string(busy.ports[0]) +
                                           ": Address already in use)");
  EXPECT_FALSE(sim_->WaitSessions(1, 200)) << "no invitation may be sent";
}

// A typed port is the user's choice, so the source must not be asked even once. The text keeps its
// leading blank, while the error line shows the bare number.
TEST_F(FlashRunTest, TypedPortInUseIsNeverReplaced) {
  BusyPorts busy(1);
  int draws = 0;
  ports_ = [&] {
    ++draws;
    return 20000;
  };
  StartDevice();
  Image(100);
  request_.random_local_port = false;
  request_.local_port_text = " " + std::to_string(busy.ports[0]);

  ASSERT_EQ(Run(), TFlashResult::Failed);
  EXPECT_EQ(draws, 0);
  EXPECT_EQ(LocalPortText(), " " + std::to_string(busy.ports[0]));
  EXPECT_EQ(events_.Messages().back(), "ERROR: Invalid argument (local port " +
                                           std::to_string(busy.ports[0]) +
                                           ": Address already in use)");
}

}  // namespace
}  // namespace zelkora::testing
