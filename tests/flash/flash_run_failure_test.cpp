// Flash runs that must end with one clear line and no success lines.
#include <filesystem>
#include <fstream>
#include <random>

#include "flash/block_socket.h"
#include "flash/run_flash.h"
#include "flash_run_fixture.h"

namespace zelkora::testing {
namespace {

bool HasSuccessLines(const std::vector<std::string>& messages) {
  return Contains(messages, kSuccessLines[1]);
}

TEST_F(FlashRunTest, MissingFileIsLoggedAndTouchesNothing) {
  host_.random_port = true;
  host_.port_local = "";
  for (const std::string& name :
       {dir_.PathOf("absent.bin"), std::string("   "), dir_.Path().string()}) {
    host_.lines.clear();
    host_.filename = name;
    EXPECT_EQ(Run(), Outcome::Aborted) << name;
    EXPECT_EQ(host_.Messages(), std::vector<std::string>{"File does not exist"}) << name;
  }
  EXPECT_TRUE(host_.positions.empty());
  EXPECT_EQ(host_.port_local, "") << "no port is drawn before the file is known";
}

TEST_F(FlashRunTest, ImageHeldBySomeoneElseReachesTheErrorPrompt) {
  Image(100);
  ImageStream holder(host_.filename);  // another sender holds it exclusively
  TFlashRun run(host_, FastTimings());
  try {
    run.Execute();
    FAIL() << "the run went on with an image it cannot open";
  } catch (const EAbort&) {
    FAIL() << "an open error must not be silent";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Unable to open file \"" + host_.filename + "\": it is in use by another program");
  }
  EXPECT_EQ(host_.Messages(),
            std::vector<std::string>{"**** Flash ESP with [" + host_.filename + "]"});
}

// What a front end is told of it: the cause, and the line for the log after the prompt.
TEST_F(FlashRunTest, ImageInUseIsNamedInTheOutcome) {
  Image(100);
  ImageStream holder(host_.filename);
  TFlashRequest request;
  request.image_file = host_.filename;
  request.device_address = "127.0.0.1";
  request.device_port = "9";
  struct : IFlashEvents {
    void LogLine(std::string_view) override {}
    void Progress(int, int) override {}
    void LocalPortChosen(const std::string&) override {}
    std::optional<std::string> PasswordWanted(std::string_view) override { return {}; }
  } events;
  const TCancelToken cancel;
  const TFlashOutcome outcome = RunFlash(request, events, cancel, FastTimings(), ports_);
  EXPECT_EQ(outcome.result, TFlashResult::Error);
  EXPECT_EQ(outcome.failure, TFlashFailure::ImageInUse);
  EXPECT_EQ(outcome.message,
            "Unable to open file \"" + host_.filename + "\": it is in use by another program");
  EXPECT_EQ(outcome.after_prompt_line, "Update not started: the image file could not be opened");
}

// Another program's listener on some free port; returns the port.
std::string ListenSomewhere(TTCPBlockSocket& other) {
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
  host_.random_port = false;
  host_.port_local = busy;
  host_.verbose = true;

  ASSERT_EQ(Run(), Outcome::Aborted);

  const std::vector<std::string> expected = {
      "**** Flash ESP with [" + host_.filename + "]",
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
  EXPECT_EQ(host_.Messages(), expected);
  EXPECT_FALSE(sim_->WaitSessions(1, 200)) << "no invitation may be sent";
  EXPECT_EQ(host_.port_local, busy);
}

TEST_F(FlashRunTest, UnresolvableDeviceEndsAtTheSendCheck) {
  Image(100);
  for (const auto& [address, port] :
       {std::pair{"no-such-device.invalid", "8266"}, std::pair{"127.0.0.1", "99999"},
        std::pair{"127.0.0.1", "-1"}}) {
    host_.lines.clear();
    host_.address = address;
    host_.port = port;
    ASSERT_EQ(Run(), Outcome::Aborted) << address << ":" << port;
    const auto messages = host_.Messages();
    ASSERT_EQ(messages.size(), 3u) << address << ":" << port;
    EXPECT_EQ(messages[1].rfind("Send invitation to ESP @ ", 0), 0u);
    EXPECT_EQ(messages[2].rfind("ERROR: ", 0), 0u) << messages[2];
    EXPECT_GT(messages[2].size(), 7u) << "the error carries a text";
  }
}

// A port text that names no service: the line says which field it was.
TEST_F(FlashRunTest, DevicePortThatIsNoNumberIsNamed) {
  Image(100);
  host_.address = "127.0.0.1";
  for (const auto& [port, shown] : {std::pair{"abc", "abc"}, std::pair{"a\x1b[2J", "a\\x1b[2J"}}) {
    host_.lines.clear();
    host_.port = port;
    ASSERT_EQ(Run(), Outcome::Aborted);
    EXPECT_EQ(host_.Messages().back(),
              "ERROR: Invalid argument (device port \"" + std::string(shown) + "\")");
  }
}

struct ReplyCase {
  const char* name;
  sim::SimOptions::Reply reply;
  std::string text;
  std::string line;  // empty: the run goes on to the transfer
};

class FlashRunReplies : public FlashRunTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(FlashRunReplies, AreJudged) {
  const ReplyCase& c = GetParam();
  sim::SimOptions o;
  o.zero_delay = true;
  o.reply = c.reply;
  o.reply_text = c.text;
  StartDevice(o);
  Image(500);
  host_.verbose = true;
  TFlashTimings t = FastTimings();
  t.reply_wait = 500;

  const Outcome outcome = Run(t);
  const auto messages = host_.Messages();
  if (c.line.empty()) {
    EXPECT_EQ(outcome, Outcome::Completed);
    EXPECT_TRUE(HasSuccessLines(messages));
    return;
  }
  EXPECT_EQ(outcome, Outcome::Aborted);
  EXPECT_TRUE(Contains(messages, c.line)) << c.line;
  EXPECT_FALSE(Contains(messages, "Wait for device data channel"));
  EXPECT_TRUE(host_.positions.empty());
}

using R = sim::SimOptions::Reply;
INSTANTIATE_TEST_SUITE_P(
    Device, FlashRunReplies,
    ::testing::Values(ReplyCase{"OkWithBlanks", R::Custom, "  OK \t", ""},
                      ReplyCase{"OkWithLineEnd", R::Custom, "OK\r\n", ""},
                      ReplyCase{"LowerCase", R::Custom, "ok", "Invalid device response: ok"},
                      ReplyCase{"Auth", R::Custom, "AUTH", "Auth not supported"},
                      ReplyCase{"AuthAndMore", R::Custom, "AUTH x",
                                "Invalid device response: AUTH x"},
                      ReplyCase{"OnlyBlanks", R::Custom, " \t\r\n ", "No device response"},
                      ReplyCase{"None", R::None, "", "No device response"},
                      ReplyCase{"Refused", R::Err, "ERROR[4]: Not Enough Space",
                                "Invalid device response: ERR: ERROR[4]: Not Enough Space"}),
    [](const auto& info) { return info.param.name; });

TEST_F(FlashRunTest, ReplyFromAnotherPortIsNotTheDevicesAnswer) {
  sim::SimOptions o;
  o.reply_from_other_port = true;
  StartDevice(o);
  Image(100);
  TFlashTimings t = FastTimings();
  t.reply_wait = 500;
  ASSERT_EQ(Run(t), Outcome::Aborted);
  EXPECT_EQ(host_.Messages().back(), "No device response");
}

TEST_F(FlashRunTest, NoReplyWithinTenSeconds) {
  sim::SimOptions o;
  o.reply = R::None;
  StartDevice(o);
  Image(100);
  ASSERT_EQ(Run(TFlashTimings{}), Outcome::Aborted);
  EXPECT_EQ(host_.Messages().back(), "No device response");
}

TEST_F(FlashRunTest, DeviceThatNeverConnectsEndsTheWait) {
  sim::SimOptions o;
  o.connect = sim::SimOptions::Connect::Never;
  StartDevice(o);
  Image(100);
  TFlashTimings t = FastTimings();
  t.accept_wait = 400;
  ASSERT_EQ(Run(t), Outcome::Aborted);
  EXPECT_EQ(host_.Messages().back(), "No device connection on local port " + host_.port_local +
                                         " (is a firewall blocking it?)");
  EXPECT_TRUE(host_.positions.empty());
}

TEST_F(FlashRunTest, OnlyTheInvitedAddressMayTakeTheImage) {
  sim::SimOptions o;
  o.zero_delay = true;
  o.connect_from = "127.0.0.2";  // someone else on the network, not the device
  StartDevice(o);
  Image(3000);
  host_.verbose = true;
  TFlashTimings t = FastTimings();
  t.accept_wait = 600;

  ASSERT_EQ(Run(t), Outcome::Aborted);
  const auto messages = host_.Messages();
  EXPECT_TRUE(Contains(messages, "Lsnr: connection from 127.0.0.2 closed: not the device"));
  EXPECT_TRUE(Contains(messages, "No device connection on local port " + host_.port_local +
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

  ASSERT_EQ(Run(), Outcome::Aborted);
  const auto messages = host_.Messages();
  EXPECT_FALSE(HasSuccessLines(messages));
  EXPECT_EQ(messages.back().rfind("ERROR: ", 0), 0u) << messages.back();
}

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
  Image(1460 * 20);

  ASSERT_EQ(Run(), Outcome::Aborted);
  const auto messages = host_.Messages();
  EXPECT_FALSE(HasSuccessLines(messages));
  EXPECT_EQ(messages.back(), "ERROR: Connection reset by peer");
  EXPECT_LT(host_.positions.back(), 100) << "the bar does not claim a finished transfer";
}

INSTANTIATE_TEST_SUITE_P(Device, FlashRunBroken,
                         ::testing::Values(BrokenCase{"Closes", 1460 * 3, -1},
                                           BrokenCase{"Resets", -1, 1460 * 3}),
                         [](const auto& info) { return info.param.name; });

TEST_F(FlashRunTest, DeviceVerdictOfFailureIsReported) {
  sim::SimOptions o;
  o.zero_delay = true;
  o.final_text = "ERROR[10]: Magic byte is not 0xE9\n";  // a device that judges otherwise
  StartDevice(o);
  Image(3000);

  ASSERT_EQ(Run(), Outcome::Aborted);
  const auto messages = host_.Messages();
  EXPECT_FALSE(HasSuccessLines(messages));
  EXPECT_EQ(messages.back(), "Update failed: ERROR[10]: Magic byte is not 0xE9");
}

TEST_F(FlashRunTest, FailureWordsAfterTheFirstThirtyTwoBytesCount) {
  sim::SimOptions o;
  o.zero_delay = true;
  o.final_text = "status: checking the new image ... ERROR[7]: MD5 verification failed\n";
  StartDevice(o);
  Image(1460 + 1000);  // a four-digit last acknowledgement

  ASSERT_EQ(Run(), Outcome::Aborted);
  const auto messages = host_.Messages();
  EXPECT_TRUE(Contains(messages, "*:status: checking the new image ."));
  EXPECT_EQ(messages.back(), "Update failed: ERROR[7]: MD5 verification failed");
}

TEST_F(FlashRunTest, ImagesOfTwoGibibytesAreRefused) {
  const std::string path = dir_.PathOf("huge.bin");
  {
    std::filesystem::path p(path);
    std::ofstream(p, std::ios::binary).put(static_cast<char>(0xE9));
    std::filesystem::resize_file(p, std::uintmax_t{1} << 31);  // sparse: takes no disk space
  }
  StartDevice();
  host_.filename = path;

  ASSERT_EQ(Run(), Outcome::Aborted);
  EXPECT_EQ(host_.Messages().back(), "File too large");
  EXPECT_FALSE(sim_->WaitSessions(1, 200)) << "no invitation with a wrapped size";
}

}  // namespace
}  // namespace zelkora::testing
