// Flash runs that must end with one clear line and no success lines.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

#include "flash/block_socket.h"
#include "flash/run_flash.h"
#include "flash_run_fixture.h"

namespace zelkora::testing {
namespace {

// Looks for the second entry because the first and last are the same row of asterisks. Contains
// compares whole lines, so the wording in kSuccessLines has to match the log exactly, spelling
// included.
bool HasSuccessLines(const std::vector<std::string>& messages) {
  return Contains(messages, kSuccessLines[1]);
}

// An absent file, a name of three blanks and a directory must all give the same single message.
// The lines are cleared for each name but the positions are not, so the check after the loop
// covers the three runs together.
TEST_F(FlashRunTest, MissingFileIsLoggedAndTouchesNothing) {
  request_.random_local_port = true;
  request_.local_port_text = "";
  for (const std::string& name :
       {dir_.PathOf("absent.bin"), std::string("   "), dir_.Path().string()}) {
    events_.lines.clear();
    request_.image_file = name;
    EXPECT_EQ(Run(), TFlashResult::Failed) << name;
    EXPECT_EQ(events_.Messages(), std::vector<std::string>{"File does not exist"}) << name;
  }
  EXPECT_TRUE(events_.positions.empty());
  // LocalPortText falls back to the typed text when no port was reported. That text is empty here,
  // so a drawn port would show up.
  EXPECT_EQ(LocalPortText(), "") << "no port is drawn before the file is known";
}

TEST_F(FlashRunTest, ImageHeldBySomeoneElseReachesTheErrorPrompt) {
  Image(100);
  // The holder lives to the end of the test body: long enough to overlap the run's own open, and
  // gone before TearDown compares the descriptor counts.
  ImageStream holder(request_.image_file);  // another sender holds it exclusively
  // RunOutcome is used instead of Run because Run passes on the result alone and drops the
  // message, the failure and the prompt line.
  const TFlashOutcome outcome = RunOutcome();
  EXPECT_EQ(outcome.result, TFlashResult::Error) << "an open error must not be silent";
  EXPECT_EQ(outcome.message,
            "Unable to open file \"" + request_.image_file + "\": it is in use by another program");
  // What a front end is told besides: the cause, and the line for the log after the prompt.
  EXPECT_EQ(outcome.failure, TFlashFailure::ImageInUse);
  EXPECT_EQ(outcome.after_prompt_line, "Update not started: the image file could not be opened");
  // The log holds just the heading. The text of the open error travels in the outcome and must not
  // appear here as well.
  EXPECT_EQ(events_.Messages(),
            std::vector<std::string>{"**** Flash ESP with [" + request_.image_file + "]"});
}

// Another program's listener on some free port; returns the port.
std::string ListenSomewhere(TTCPBlockSocket& other) {
  // The socket belongs to the caller, so the port stays taken after this function returns. An
  // empty string reports that binding or listening failed, and the caller must check it before
  // using the port.
  const int port = BindFreePort(other, "0.0.0.0");
  other.Listen();
  if (port != 0 && other.LastErrorCode() == 0) return std::to_string(port);
  return {};
}

TEST_F(FlashRunTest, LocalPortInUseEndsAtTheListenCheck) {
  TTCPBlockSocket other;
  const std::string busy = ListenSomewhere(other);
  ASSERT_FALSE(busy.empty());
  StartDevice();
  Image(100);
  // The fixture turns port drawing on, and a run that draws would pick another port when one is
  // taken. With drawing off the run has to use the busy port as typed.
  request_.random_local_port = false;
  request_.local_port_text = busy;
  request_.verbose = true;

  ASSERT_EQ(Run(), TFlashResult::Failed);

  // The whole trace is compared in order. The failed bind (10048) does not stop the run; the
  // listen that follows fails with 10022, and that is where the run ends. The closing error line
  // therefore names the listen error first and adds the bind error in brackets as the cause.
  const std::vector<std::string> expected = {
      "**** Flash ESP with [" + request_.image_file + "]",
      "Lsnr: ResolvingBegin:: 0.0.0.0:" + busy,
      "Lsnr: ResolvingEnd:: 0.0.0.0:" + busy,
      "Lsnr: SocketCreate:: IPv4",
      "Lsnr: Error:: 10048,Address already in use",
      "Lsnr: Bind:: 0.0.0.0:" + busy,
      "Lsnr: Error:: 10022,Invalid argument",
      "Lsnr: Listen:: ",
      "ERROR: Invalid argument (local port " + busy + ": Address already in use)",
      "Lsnr: SocketClose:: ",  // the others have no handler yet
  };
  EXPECT_EQ(events_.Messages(), expected);
  EXPECT_FALSE(sim_->WaitSessions(1, 200)) << "no invitation may be sent";
  EXPECT_EQ(LocalPortText(), busy);
}

TEST_F(FlashRunTest, UnresolvableDeviceEndsAtTheSendCheck) {
  Image(100);
  // One name that cannot resolve, since .invalid is a reserved domain, and two ports outside 0 to
  // 65535, one above and one below.
  for (const auto& [address, port] :
       {std::pair{"no-such-device.invalid", "8266"}, std::pair{"127.0.0.1", "99999"},
        std::pair{"127.0.0.1", "-1"}}) {
    events_.lines.clear();
    request_.device_address = address;
    request_.device_port = port;
    ASSERT_EQ(Run(), TFlashResult::Failed) << address << ":" << port;
    const auto messages = events_.Messages();
    // Heading, invitation line, error. This has to be an ASSERT, because the checks below index
    // the second and third message.
    ASSERT_EQ(messages.size(), 3u) << address << ":" << port;
    EXPECT_EQ(messages[1].rfind("Send invitation to ESP @ ", 0), 0u);
    EXPECT_EQ(messages[2].rfind("ERROR: ", 0), 0u) << messages[2];
    // "ERROR: " is 7 characters long, so a size above 7 means that at least one character of text
    // follows it.
    EXPECT_GT(messages[2].size(), 7u) << "the error carries a text";
  }
}

// A port text that names no service: the line says which field it was.
TEST_F(FlashRunTest, DevicePortThatIsNoNumberIsNamed) {
  Image(100);
  request_.device_address = "127.0.0.1";
  // The second port contains a raw escape byte. The message must show it as the four visible
  // characters \x1b, so that a terminal printing the log does not act on it.
  for (const auto& [port, shown] : {std::pair{"abc", "abc"}, std::pair{"a\x1b[2J", "a\\x1b[2J"}}) {
    events_.lines.clear();
    request_.device_port = port;
    ASSERT_EQ(Run(), TFlashResult::Failed);
    EXPECT_EQ(events_.Messages().back(),
              "ERROR: Invalid argument (device port \"" + std::string(shown) + "\")");
  }
}

// The name becomes the test's suffix, so it must be unique and made of letters and digits. The
// line is matched as a whole message, not as a part of one.
struct ReplyCase {
  const char* name;
  sim::SimOptions::Reply reply;
  std::string text;
  std::string line;  // empty: the run goes on to the transfer
};

// Inherits SetUp and TearDown from FlashRunTest, so each reply case gets its own simulator and its
// own descriptor count check.
class FlashRunReplies : public FlashRunTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(FlashRunReplies, AreJudged) {
  const ReplyCase& c = GetParam();
  sim::SimOptions o;
  o.zero_delay = true;
  o.reply = c.reply;
  o.reply_text = c.text;
  StartDevice(o);
  Image(500);
  request_.verbose = true;
  TFlashTimings t = FastTimings();
  // Shorter than the 2000 of FastTimings, because the silent case waits this time out. Four
  // invitations are still expected within it.
  t.reply_wait = 500;

  const TFlashResult outcome = Run(t);
  const auto messages = events_.Messages();
  if (c.line.empty()) {
    EXPECT_EQ(outcome, TFlashResult::Updated);
    EXPECT_TRUE(HasSuccessLines(messages));
    return;
  }
  EXPECT_EQ(outcome, TFlashResult::Failed);
  EXPECT_TRUE(Contains(messages, c.line)) << c.line;
  EXPECT_FALSE(Contains(messages, "Wait for device data channel"));
  EXPECT_TRUE(events_.positions.empty());
}

using R = sim::SimOptions::Reply;
// Blanks and line ends around the reply are ignored, but case is not: "  OK \t" passes and "ok" is
// refused. "AUTH" has its own message only when it stands alone; "AUTH x" counts as invalid. A
// reply of nothing but blanks gives the message without the invitation count, while true silence
// gives it with the count.
INSTANTIATE_TEST_SUITE_P(
    Device, FlashRunReplies,
    ::testing::Values(
        ReplyCase{"OkWithBlanks", R::Custom, "  OK \t", ""},
        ReplyCase{"OkWithLineEnd", R::Custom, "OK\r\n", ""},
        ReplyCase{"LowerCase", R::Custom, "ok", "Invalid device response: ok"},
        ReplyCase{"Auth", R::Custom, "AUTH", "Auth not supported"},
        ReplyCase{"AuthAndMore", R::Custom, "AUTH x", "Invalid device response: AUTH x"},
        ReplyCase{"OnlyBlanks", R::Custom, " \t\r\n ", "No device response"},
        ReplyCase{"None", R::None, "", "No device response (invitation sent 4 times)"},
        ReplyCase{"Refused", R::Err, "ERROR[4]: Not Enough Space",
                  "Invalid device response: ERR: ERROR[4]: Not Enough Space"}),
    [](const auto& info) { return info.param.name; });

TEST_F(FlashRunTest, ReplyFromAnotherPortIsNotTheDevicesAnswer) {
  sim::SimOptions o;
  o.reply_from_other_port = true;
  o.connect = sim::SimOptions::Connect::Never;  // its connection back would stand for an "OK"
  StartDevice(o);
  Image(100);
  TFlashTimings t = FastTimings();
  t.reply_wait = 500;
  // The full count of four shows that the stray reply neither ended the wait nor stopped the
  // repeats.
  ASSERT_EQ(Run(t), TFlashResult::Failed);
  EXPECT_EQ(events_.Messages().back(), "No device response (invitation sent 4 times)");
}

// The invitation goes again after 1, 3 and 6 s; each datagram shows in the trace.
TEST_F(FlashRunTest, NoReplyWithinTenSeconds) {
  sim::SimOptions o;
  o.reply = R::None;
  StartDevice(o);
  Image(100);
  request_.verbose = true;
  // Default timings replace FastTimings here, so this test really waits the ten seconds.
  ASSERT_EQ(Run(TFlashTimings{}), TFlashResult::Failed);
  const auto messages = events_.Messages();
  EXPECT_TRUE(Contains(messages, "No device response (invitation sent 4 times)"));
  // The expected trace line is built from the size of the datagram the device received, so it
  // follows changes to the invitation's content.
  const std::string sent = "Udp: WriteCount:: " + std::to_string(Session().invitation.size());
  // Four sends are the first invitation plus three repeats, which is why the next check expects 3.
  EXPECT_EQ(std::count(messages.begin(), messages.end(), sent), 4);
  EXPECT_EQ(std::count(messages.begin(), messages.end(), "Invitation sent again"), 3);
  // The simulator is stopped before its counters are read, so that no datagram can be added
  // between the checks.
  sim_->Stop();
  EXPECT_EQ(sim_->Datagrams(), 4);
  for (const auto& s : sim_->Sessions())
    EXPECT_EQ(s.invitation, Session().invitation) << "the same datagram each time";
}

TEST_F(FlashRunTest, DeviceThatNeverConnectsEndsTheWait) {
  sim::SimOptions o;
  o.connect = sim::SimOptions::Connect::Never;
  StartDevice(o);
  Image(100);
  TFlashTimings t = FastTimings();
  t.accept_wait = 400;
  ASSERT_EQ(Run(t), TFlashResult::Failed);
  // The request leaves the port text empty, so LocalPortText returns the port the run reported.
  // The message must name that same port.
  EXPECT_EQ(events_.Messages().back(), "No device connection on local port " + LocalPortText() +
                                           " (is a firewall blocking it?)");
  EXPECT_TRUE(events_.positions.empty());
}

TEST_F(FlashRunTest, OnlyTheInvitedAddressMayTakeTheImage) {
  sim::SimOptions o;
  o.zero_delay = true;
  // Still a loopback address, but different from the one in the request. The run closes this
  // connection and goes on waiting until accept_wait ends, so both messages below are expected.
  o.connect_from = "127.0.0.2";  // someone else on the network, not the device
  StartDevice(o);
  Image(3000);
  request_.verbose = true;
  TFlashTimings t = FastTimings();
  t.accept_wait = 600;

  ASSERT_EQ(Run(t), TFlashResult::Failed);
  const auto messages = events_.Messages();
  EXPECT_TRUE(Contains(messages, "Lsnr: connection from 127.0.0.2 closed: not the device"));
  EXPECT_TRUE(Contains(messages, "No device connection on local port " + LocalPortText() +
                                     " (is a firewall blocking it?)"));
  EXPECT_FALSE(Contains(messages, "Sending data..."));
  sim_->WaitSessions(1, 2000);
  for (const auto& s : sim_->Sessions())
    EXPECT_TRUE(s.received.empty());
}

TEST_F(FlashRunTest, DeviceThatConnectsAndClosesGetsNoSuccess) {
  sim::SimOptions o;
  o.zero_delay = true;
  o.connect = sim::SimOptions::Connect::ConnectAndClose;
  StartDevice(o);
  Image(1460 * 5);

  ASSERT_EQ(Run(), TFlashResult::Failed);
  const auto messages = events_.Messages();
  EXPECT_FALSE(HasSuccessLines(messages));
  // Only the prefix is checked here, whereas the broken transfers below require the exact error
  // text.
  EXPECT_EQ(messages.back().rfind("ERROR: ", 0), 0u) << messages.back();
}

// Byte counts after which the device ends the transfer, by an orderly close or by a reset. The
// cases set one of them and give -1 for the other.
struct BrokenCase {
  const char* name;
  std::int64_t close_after;
  std::int64_t reset_after;
};

class FlashRunBroken : public FlashRunTest, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(FlashRunBroken, TransferIsNotASuccess) {
  sim::SimOptions o;
  o.zero_delay = true;
  o.close_after = GetParam().close_after;
  o.reset_after = GetParam().reset_after;
  StartDevice(o);
  // 29200 bytes, while both cases break off after 4380, about 15 percent, so the transfer is well
  // short of its end.
  Image(1460 * 20);

  ASSERT_EQ(Run(), TFlashResult::Failed);
  const auto messages = events_.Messages();
  EXPECT_FALSE(HasSuccessLines(messages));
  // An orderly close in the middle of the image must be reported with the same text as a reset.
  EXPECT_EQ(messages.back(), "ERROR: Connection reset by peer");
  EXPECT_LT(events_.positions.back(), 100) << "the bar does not claim a finished transfer";
}

INSTANTIATE_TEST_SUITE_P(Device, FlashRunBroken,
                         ::testing::Values(BrokenCase{"Closes", 1460 * 3, -1},
                                           BrokenCase{"Resets", -1, 1460 * 3}),
                         [](const auto& info) { return info.param.name; });

TEST_F(FlashRunTest, DeviceVerdictOfFailureIsReported) {
  sim::SimOptions o;
  o.zero_delay = true;
  // The device's text ends in a line feed, which the reported message must not contain.
  o.final_text = "ERROR[10]: Magic byte is not 0xE9\n";  // a device that judges otherwise
  StartDevice(o);
  Image(3000);

  ASSERT_EQ(Run(), TFlashResult::Failed);
  const auto messages = events_.Messages();
  EXPECT_FALSE(HasSuccessLines(messages));
  EXPECT_EQ(messages.back(), "Update failed: ERROR[10]: Magic byte is not 0xE9");
}

TEST_F(FlashRunTest, FailureWordsAfterTheFirstThirtyTwoBytesCount) {
  sim::SimOptions o;
  o.zero_delay = true;
  // The first 32 bytes end at the first dot after "image", and ERROR starts at offset 35. A
  // verdict judged on the first 32 bytes alone would miss it. The final message starts at ERROR
  // and drops the status words before it.
  o.final_text = "status: checking the new image ... ERROR[7]: MD5 verification failed\n";
  StartDevice(o);
  Image(1460 + 1000);  // a four-digit last acknowledgement

  ASSERT_EQ(Run(), TFlashResult::Failed);
  const auto messages = events_.Messages();
  EXPECT_TRUE(Contains(messages, "*:status: checking the new image ."));
  EXPECT_EQ(messages.back(), "Update failed: ERROR[7]: MD5 verification failed");
}

TEST_F(FlashRunTest, ImagesOfTwoGibibytesAreRefused) {
  const std::string path = dir_.PathOf("huge.bin");
  {
    std::filesystem::path p(path);
    // The file must exist before resize_file can extend it. The temporary stream closes at the end
    // of this statement, so the byte is written before the size changes.
    std::ofstream(p, std::ios::binary).put(static_cast<char>(0xE9));
    // 2147483648 bytes, one more than a signed 32-bit integer can hold. The shift is done in
    // uintmax_t because a 32-bit int could not represent the result.
    std::filesystem::resize_file(p, std::uintmax_t{1} << 31);  // sparse: takes no disk space
  }
  // A listening device is needed for the last check: without one, the absence of a session would
  // prove nothing.
  StartDevice();
  request_.image_file = path;

  ASSERT_EQ(Run(), TFlashResult::Failed);
  EXPECT_EQ(events_.Messages().back(), "File too large");
  EXPECT_FALSE(sim_->WaitSessions(1, 200)) << "no invitation with a wrapped size";
}

}  // namespace
}  // namespace zelkora::testing
