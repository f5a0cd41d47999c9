// Complete flash runs against the simulated device: what the log, the progress bar and the
// device see.
#include <algorithm>
#include <regex>

#include "flash_run_fixture.h"
#include "support/under_wine.h"

namespace zelkora::testing {
namespace {

// Receives on the data connection come in as many packets as the network makes of them, so a
// run of CanRead/ReadCount lines of sockEsp is compared as one token.
std::vector<std::string> CollapseEspReceives(const std::vector<std::string>& lines) {
  static const std::regex receive(R"(^Esp: (CanRead:: |ReadCount:: \d+)$)");
  std::vector<std::string> out;
  for (const auto& line : lines) {
    if (line == "Udp: CanRead:: ") continue;  // only when the reply was not yet waiting
    if (std::regex_match(line, receive)) {
      if (out.empty() || out.back() != "<receive>") out.push_back("<receive>");
      continue;
    }
    out.push_back(line);
  }
  return out;
}

// A drawn port that another test holds at that moment is drawn again, as it should be; the
// trace of the listen that got its port is what is compared.
std::vector<std::string> WithoutRedrawnPorts(std::vector<std::string> lines) {
  const auto first_udp = std::find_if(lines.begin(), lines.end(),
                                      [](const std::string& l) { return l.starts_with("Udp: "); });
  auto last_listen = first_udp;
  while (last_listen != lines.begin() && !(last_listen - 1)->starts_with("Lsnr: ResolvingBegin"))
    --last_listen;
  if (last_listen == lines.begin()) return lines;
  --last_listen;
  const auto first_listen = std::find_if(lines.begin(), last_listen, [](const std::string& l) {
    return l.starts_with("Lsnr: ResolvingBegin");
  });
  lines.erase(first_listen, last_listen);
  return lines;
}

TEST_F(FlashRunTest, VerboseTraceOfACompletedRun) {
  StartDevice();           // the device's own pauses: OK after 1 s, close 1 s later
  Image(1460 * 2 + 1000);  // the last count has four digits, so no acknowledgement wait runs out
  request_.verbose = true;

  ASSERT_EQ(Run(), TFlashResult::Updated);

  const auto session = Session();
  EXPECT_EQ(session.verdict, "OK");
  EXPECT_EQ(session.received, image_);
  const std::string p = LocalPortText();
  const std::string d = request_.device_port;
  const std::string invitation_length = std::to_string(session.invitation.size());
  const std::vector<std::string> expected = {
      "**** Flash ESP with [" + request_.image_file + "]",
      "Lsnr: ResolvingBegin:: 0.0.0.0:" + p,
      "Lsnr: ResolvingEnd:: 0.0.0.0:" + p,
      "Lsnr: SocketCreate:: IPv4",
      "Lsnr: Bind:: 0.0.0.0:" + p,
      "Lsnr: Listen:: ",
      "Udp: ResolvingBegin:: 127.0.0.1:" + d,
      "Udp: ResolvingEnd:: 127.0.0.1:" + d,
      "Udp: SocketCreate:: IPv4",
      "Udp: Connect:: 127.0.0.1:" + d,
      "Send invitation to ESP @ 127.0.0.1 with MD5[" + session.md5 + "]",
      "Udp: WriteCount:: " + invitation_length,
      "Udp: ReadCount:: 2",
      "RET=OK",
      "Wait for device data channel",
      "Lsnr: Accept:: ",
      "Sending data...",
      "Esp: WriteCount:: 1460",
      "<receive>",
      "Esp: WriteCount:: 1460",
      "<receive>",
      "Esp: WriteCount:: 1000",
      "<receive>",  // ends on the device's "OK", a second before it closes
      "Esp: SocketClose:: ",
      "Udp: SocketClose:: ",
      "Lsnr: SocketClose:: ",
      kSuccessLines[0],
      kSuccessLines[1],
      kSuccessLines[2],
      kSuccessLines[3],
      "Esp: SocketClose:: ",
      "Udp: SocketClose:: ",
      "Lsnr: SocketClose:: ",
  };
  EXPECT_EQ(CollapseEspReceives(WithoutRedrawnPorts(events_.Messages())), expected);
  EXPECT_EQ(session.invitation, "0 " + p + " 3920 " + session.md5 + "\r\n");
}

TEST_F(FlashRunTest, NoTraceLinesWithoutVerbose) {
  sim::SimOptions o;
  o.zero_delay = true;
  StartDevice(o);
  Image(2000);

  ASSERT_EQ(Run(), TFlashResult::Updated);

  const auto session = Session();
  std::vector<std::string> expected = {
      "**** Flash ESP with [" + request_.image_file + "]",
      "Send invitation to ESP @ 127.0.0.1 with MD5[" + session.md5 + "]",
      "Wait for device data channel",
      "Sending data...",
  };
  expected.insert(expected.end(), kSuccessLines.begin(), kSuccessLines.end());
  EXPECT_EQ(events_.Messages(), expected);
}

struct SizeCase {
  std::size_t size;
  std::vector<int> positions;  // after the start of the transfer, one per piece, then the end
};

class FlashRunSizes : public FlashRunTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(FlashRunSizes, PiecesProgressAndBytes) {
  const SizeCase& c = GetParam();
  sim::SimOptions o;
  o.zero_delay = true;
  StartDevice(o);
  Image(c.size);
  request_.verbose = true;

  ASSERT_EQ(Run(), TFlashResult::Updated);

  EXPECT_EQ(events_.positions, c.positions);
  EXPECT_EQ(events_.max, 100);
  const auto session = Session();
  EXPECT_EQ(session.size, static_cast<std::int64_t>(c.size));
  EXPECT_EQ(session.received, image_);

  int sends = 0;
  for (const auto& m : events_.Messages())
    sends += m.rfind("Esp: WriteCount:: ", 0) == 0;
  EXPECT_EQ(sends, static_cast<int>(c.positions.size()) - 2) << "one send per piece";
}

INSTANTIATE_TEST_SUITE_P(
    Images, FlashRunSizes,
    ::testing::Values(SizeCase{1460 * 3, {0, 33, 67, 100, 100}},  // a last read of 0 bytes
                      SizeCase{1461, {0, 100, 100, 100}},         // 99.93 shows as 100
                      SizeCase{11680, {0, 12, 25, 38, 50, 62, 75, 88, 100, 100}}));  // half to even

TEST_F(FlashRunTest, SurplusAcknowledgementBytesAreServedToTheNextReceive) {
  sim::SimOptions o;
  o.zero_delay = true;
  o.ack_text = "14601460";  // longer than the four bytes the run reads
  StartDevice(o);
  Image(1460 * 4 + 7);
  request_.verbose = true;

  ASSERT_EQ(Run(), TFlashResult::Updated);
  EXPECT_EQ(Session().received, image_);
  EXPECT_TRUE(Contains(events_.Messages(), kSuccessLines[1]));
}

TEST_F(FlashRunTest, GluedAcknowledgementsOfASenderThatDoesNotWait) {
  sim::SimOptions o;
  o.zero_delay = true;
  o.ack_every = 3;  // one count for three reads, "4380"
  StartDevice(o);
  Image(1460 * 10);
  TFlashTimings t = FastTimings();
  t.ack_wait = 200;  // well inside the device's patience

  ASSERT_EQ(Run(t), TFlashResult::Updated);
  EXPECT_EQ(Session().received, image_);
}

TEST_F(FlashRunTest, MissingAcknowledgementsOnlyCostTime) {
  sim::SimOptions o;
  o.zero_delay = true;
  o.no_acks = true;
  StartDevice(o);
  Image(1460 + 10);
  TFlashTimings t = FastTimings();
  t.ack_wait = 100;
  t.final_wait = 500;

  EXPECT_EQ(Run(t), TFlashResult::Updated);
  EXPECT_EQ(Session().received, image_);
}

TEST_F(FlashRunTest, FinalResponseOfThirtyTwoBytesOrMoreIsLogged) {
  sim::SimOptions o;
  o.zero_delay = true;
  o.final_text = "OK  device accepted the image, restarting now";
  StartDevice(o);
  Image(1460 + 1000);  // a four-digit last acknowledgement leaves the response whole

  ASSERT_EQ(Run(), TFlashResult::Updated);
  // "OK  device accepted the image, r" trimmed
  EXPECT_TRUE(Contains(events_.Messages(), "*:OK  device accepted the image, r"));
}

TEST_F(FlashRunTest, ShortFinalResponseShowsNoLine) {
  sim::SimOptions o;
  o.zero_delay = true;
  StartDevice(o);
  Image(100);

  ASSERT_EQ(Run(), TFlashResult::Updated);
  for (const auto& m : events_.Messages())
    EXPECT_NE(m.rfind("*:", 0), 0u) << m;
}

TEST_F(FlashRunTest, DeviceOnAnotherLoopbackAddress) {
  if (RunningUnderWine())
    GTEST_SKIP() << "Wine does not keep loopback addresses other than 127.0.0.1 apart";
  sim::SimOptions o;
  o.zero_delay = true;
  o.bind_address = "127.0.0.2";  // it connects back from the address it serves on
  StartDevice(o);
  Image(3000);

  ASSERT_EQ(Run(), TFlashResult::Updated);
  EXPECT_EQ(Session().received, image_);
}

// The listener follows the device's family; an IPv4 device written as a mapped IPv6 address
// connects back over IPv4 and is still the invited device.
TEST_F(FlashRunTest, DeviceOverIPv6) {
  for (const auto& [served_on, address] :
       {std::pair{"::1", "::1"}, std::pair{"127.0.0.1", "::ffff:127.0.0.1"}}) {
    SCOPED_TRACE(address);
    sim::SimOptions o;
    o.zero_delay = true;
    o.bind_address = served_on;
    try {
      StartDevice(o);
    } catch (const std::exception& e) {
      GTEST_SKIP() << "no IPv6 loopback here: " << e.what();
    }
    Image(3000);
    request_.device_address = address;
    request_.verbose = true;
    events_.lines.clear();

    const TFlashResult outcome = Run();
    const auto messages = events_.Messages();
    ASSERT_EQ(outcome, TFlashResult::Updated) << ::testing::PrintToString(messages);
    EXPECT_EQ(Session().received, image_);
    EXPECT_TRUE(Contains(messages, "Lsnr: Bind:: :::" + LocalPortText()));
    EXPECT_TRUE(Contains(messages, "Send invitation to ESP @ " + std::string(address) +
                                       " with MD5[" + Session().md5 + "]"));
    sim_.reset();
    request_.local_port_text = FreeLocalPort();
  }
}

TEST_F(FlashRunTest, NonAsciiImageNameAndBlanksAroundInputs) {
  sim::SimOptions o;
  o.zero_delay = true;
  StartDevice(o);
  const std::string path = Image(3000,
                                 "Gr\xC3\xBC\xC3\x9F"
                                 "e-\xE2\x82\xAC.bin");
  request_.image_file = " \t" + path + "\r\n";
  request_.device_address = "  127.0.0.1 ";
  request_.device_port = " " + request_.device_port + "\t";

  ASSERT_EQ(Run(), TFlashResult::Updated);
  const auto messages = events_.Messages();
  EXPECT_EQ(messages.front(), "**** Flash ESP with [" + path + "]");
  EXPECT_EQ(messages.at(1).rfind("Send invitation to ESP @ 127.0.0.1 with MD5[", 0), 0u);
  EXPECT_EQ(Session().received, image_);
}

}  // namespace
}  // namespace zelkora::testing
