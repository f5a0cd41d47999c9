// The image streamed without waiting for each acknowledgement: every way a device ends the
// transfer ends the run as it does when each piece waits for its count, and what arrives is
// the image.
#include <chrono>

#include "flash_run_fixture.h"
#include "support/gzip_bytes.h"
#include "support/under_wine.h"

namespace zelkora::testing {
namespace {

using Ending = sim::SimOptions::Ending;
using Clock = std::chrono::steady_clock;

TFlashTimings StreamTimings() {
  TFlashTimings t = FastTimings();
  t.ack_wait = 300;
  t.final_wait = 1200;
  return t;
}

constexpr std::size_t kShort = 1460 * 2 + 500;
// More than loopback's buffers on both sides hold: a device that stops reading holds the
// writer back, and one that ends early ends it with image bytes still to send.
constexpr std::size_t kLong = 1460 * 300;

struct EndCase {
  const char* name;
  void (*device)(sim::SimOptions&);
  std::size_t image_size;
  TFlashResult outcome;
  std::string last_line;
  bool ends_early = false;  // before the device's side has taken the whole image
};

void PrintTo(const EndCase& c, std::ostream* os) {
  *os << c.name;
}

// Each case runs streamed and waiting for each count: the two must end alike.
class FlashRunStreamEnds
    : public FlashRunTest,
      public ::testing::WithParamInterface<std::tuple<EndCase, bool /*stream*/>> {};

TEST_P(FlashRunStreamEnds, AsWhenEachPieceWaits) {
  const auto& [c, stream] = GetParam();
  sim::SimOptions o;
  o.zero_delay = true;
  c.device(o);
  StartDevice(o);
  Image(c.image_size);
  request_.stream = stream;

  const auto start = Clock::now();
  const TFlashResult outcome = Run(StreamTimings());
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(9)) << "the run waited beyond its bounds";

  const auto messages = events_.Messages();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(outcome, c.outcome);
  EXPECT_EQ(messages.back(), c.last_line);
  if (c.outcome == TFlashResult::Updated) {
    EXPECT_TRUE(Session().received == image_) << "the device got other bytes than the image";
  } else {
    EXPECT_FALSE(Contains(messages, kSuccessLines[1]));
  }
  ASSERT_FALSE(events_.positions.empty());
  if (c.ends_early) {
    EXPECT_LT(events_.positions.back(), 100) << "the bar does not claim a finished transfer";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Device, FlashRunStreamEnds,
    ::testing::Combine(
        ::testing::Values(
            EndCase{"Confirms", [](auto&) {}, kShort, TFlashResult::Updated, kSuccessLines[3]},
            EndCase{"ConfirmsALongImage", [](auto&) {}, kLong, TFlashResult::Updated,
                    kSuccessLines[3]},
            // A flash slower than loopback: flow control holds the writer back.
            EndCase{"ConfirmsAfterASlowFlash", [](auto& o) { o.erase_ms = 5; }, kLong,
                    TFlashResult::Updated, kSuccessLines[3]},
            // Waiting, two pieces in three wait out their acknowledgement wait.
            EndCase{"GluesItsCounts", [](auto& o) { o.ack_every = 3; }, 1460 * 10,
                    TFlashResult::Updated, kSuccessLines[3]},
            EndCase{"RejectsTheImage",
                    [](auto& o) { o.final_text = "ERROR[9]: new Flash config wrong\n"; }, kShort,
                    TFlashResult::Failed, "Update failed: ERROR[9]: new Flash config wrong"},
            EndCase{"ClosesWithoutAWord", [](auto& o) { o.ending = Ending::Silent; }, kShort,
                    TFlashResult::Failed,
                    "Update not confirmed by the device (connection closed)"},
            EndCase{"HoldsTheConnectionOpenInSilence",
                    [](auto& o) { o.ending = Ending::HoldOpen; }, kShort, TFlashResult::Failed,
                    "Update not confirmed by the device"},
            // Wine reports the reset as an orderly close.
            EndCase{"ResetsAfterTheLastAcknowledgement", [](auto& o) { o.ending = Ending::Reset; },
                    kShort, TFlashResult::Failed,
                    RunningUnderWine() ? "Update not confirmed by the device (connection closed)"
                                       : "Update not confirmed by the device (connection reset)"},
            EndCase{"FailsWritingAndCloses",
                    [](auto& o) {
                      o.close_after = 1460 * 3;
                      o.abort_text = "ERROR[2]: Flash Erase Failed\n";
                    },
                    kLong, TFlashResult::Failed, "Update failed: ERROR[2]: Flash Erase Failed",
                    true},
            // No case of an error line followed by a reset: a device that resets at once can lose
            // the line in its own send buffer, held there (Nagle) while its count before is not
            // yet acknowledged, which a sender that does not wait may leave for the delayed
            // acknowledgement. Boards close after their error line.
            EndCase{"ClosesMidTransfer", [](auto& o) { o.close_after = 1460 * 3; }, kLong,
                    TFlashResult::Failed, "ERROR: Connection reset by peer", true},
            EndCase{"ResetsMidTransfer", [](auto& o) { o.reset_after = 1460 * 3; }, kLong,
                    TFlashResult::Failed, "ERROR: Connection reset by peer", true},
            EndCase{"NeverReads", [](auto& o) { o.never_read = true; }, kLong,
                    TFlashResult::Failed,
                    "The device stopped taking data: nothing acknowledged for 3 s", true},
            EndCase{"AnswersWithWordsInsteadOfCounts",
                    [](auto& o) { o.ack_text = "FAIL: flash busy\r\n"; }, kLong,
                    TFlashResult::Failed, "Update not confirmed by the device: FAIL: flash busy",
                    true},
            EndCase{"TricklesAnErrorInsteadOfACount",
                    [](auto& o) {
                      o.ack_text = "ERROR[6]: Stream Read Timeout\n";
                      o.trickle_ms = 20;
                    },
                    kLong, TFlashResult::Failed, "Update failed: ERROR[6]: Stream Read Timeout",
                    true}),
        ::testing::Bool()),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) ? "Streamed" : "Waiting");
    });

// A device that never reads: the bar stops where its side stopped taking, short of what was
// written, which the send buffer still holds.
TEST_F(FlashRunTest, StreamedBarFollowsWhatTheDeviceTookNotWhatWasWritten) {
  sim::SimOptions o;
  o.never_read = true;
  o.idle_timeout_ms = 20000;
  StartDevice(o);
  Image(1460 * 140);
  request_.stream = true;
  request_.verbose = true;

  ASSERT_EQ(Run(StreamTimings()), TFlashResult::Failed);
  std::int64_t written = 0;
  for (const auto& m : events_.Messages()) {
    if (m.rfind("Esp: WriteCount:: ", 0) == 0) written += std::stoll(m.substr(18));
  }
  ASSERT_FALSE(events_.positions.empty());
  for (std::size_t i = 1; i < events_.positions.size(); ++i)
    EXPECT_LE(events_.positions[i - 1], events_.positions[i]) << "the bar went back";
  const std::int64_t written_percent = written * 100 / static_cast<std::int64_t>(image_.size());
  EXPECT_GT(written_percent, 0);
  EXPECT_LT(events_.positions.back(), written_percent)
      << "the bar shows what was written, not what the device's side took";
}

TEST_F(FlashRunTest, StreamedGoesWithCompressionFilesystemAndPassword) {
  struct Way {
    const char* name;
    bool compress;
    bool filesystem;
    const char* password;
  };
  for (const Way way :
       {Way{"compressed", true, false, nullptr}, Way{"filesystem", false, true, nullptr},
        Way{"password", false, false, "s3cret"}}) {
    SCOPED_TRACE(way.name);
    sim::SimOptions o;
    o.zero_delay = true;
    o.erase_ms = 2;  // slower than the link: the writer runs ahead
    if (way.password != nullptr) o.password = way.password;
    StartDevice(o);
    const std::string image = FirmwareLikeBytes(200 * 1000);
    request_.image_file = dir_.WriteFile("image.bin", image);
    request_.stream = true;
    request_.compress = way.compress;
    request_.filesystem = way.filesystem;
    events_.password =
        way.password != nullptr ? std::optional<std::string>(way.password) : std::nullopt;

    EXPECT_EQ(Run(StreamTimings()), TFlashResult::Updated);
    const sim::SimSession session = Session();
    EXPECT_EQ(session.command, way.filesystem ? 100 : 0);
    if (way.compress) {
      EXPECT_TRUE(Gunzip(session.received) == image);
      EXPECT_LT(session.received.size(), image.size());
    } else {
      EXPECT_TRUE(session.received == image);
    }
    EXPECT_EQ(session.verdict, "OK");
    sim_.reset();
  }
}

// An older board refuses the gzip stream at its first piece while the pieces after it are
// already on their way: the run tries again uncompressed, streamed as before.
TEST_F(FlashRunTest, StreamedCompressedImageRefusedGoesAgainUncompressed) {
  sim::SimOptions o;
  o.zero_delay = true;
  o.no_gzip = sim::SimOptions::NoGzip::First;
  StartDevice(o);
  const std::string image = FirmwareLikeBytes(200 * 1000);
  request_.image_file = dir_.WriteFile("fw.bin", image);
  request_.stream = true;
  request_.compress = true;

  EXPECT_EQ(Run(StreamTimings()), TFlashResult::Updated);
  ASSERT_TRUE(sim_->WaitSessions(2, 5000));
  const auto sessions = sim_->Sessions();
  EXPECT_EQ(sessions.front().verdict, "ERROR[10]: Magic byte is not 0xE9");
  EXPECT_TRUE(sessions.back().received == image);
  EXPECT_EQ(sessions.back().verdict, "OK");
}

}  // namespace
}  // namespace zelkora::testing
