// What a run concludes from how the device ends the transfer: only a confirmed
// update is a success, and no behaviour of the device holds the run beyond its
// bounds.
#include <chrono>
#include <filesystem>
#include <system_error>

#include "flash_run_fixture.h"
#include "support/under_wine.h"

namespace zelkora::testing {
namespace {

using Ending = sim::SimOptions::Ending;
using Clock = std::chrono::steady_clock;

// Short waits so that the table runs quickly; the bounds below are computed
// from them.
TFlashTimings VerdictTimings() {
  TFlashTimings t = FastTimings();
  t.ack_wait = 300;
  t.final_wait = 1200;
  return t;
}

struct VerdictCase {
  const char* name;
  sim::SimOptions device;
  std::size_t image_size;
  TFlashResult outcome;
  std::string last_line;
  int bound_ms;  // the run ends within this, however slow the machine (generous)
};

void PrintTo(const VerdictCase& c, std::ostream* os) {
  *os << c.name;
}

sim::SimOptions Device(void (*script)(sim::SimOptions&)) {
  sim::SimOptions o;
  o.zero_delay = true;
  script(o);
  return o;
}

class FlashRunVerdicts : public FlashRunTest, public ::testing::WithParamInterface<VerdictCase> {};

TEST_P(FlashRunVerdicts, EndWithTheirLine) {
  const VerdictCase& c = GetParam();
  StartDevice(c.device);
  Image(c.image_size);

  const auto start = Clock::now();
  const TFlashResult outcome = Run(VerdictTimings());
  const auto took =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();

  const auto messages = events_.Messages();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(outcome, c.outcome);
  EXPECT_EQ(messages.back(), c.last_line);
  if (c.outcome == TFlashResult::Failed) {
    EXPECT_FALSE(Contains(messages, kSuccessLines[1]));
  }
  EXPECT_LT(took, c.bound_ms) << "the run waited beyond its bounds";
}

constexpr std::size_t kPieces3 = 1460 * 2 + 500;
constexpr std::size_t kPieces20 = 1460 * 20;
// Long enough that a second a piece (0.3 s here) would outlast the bound.
constexpr std::size_t kPieces40 = 1460 * 40;

INSTANTIATE_TEST_SUITE_P(
    Device, FlashRunVerdicts,
    ::testing::Values(
        VerdictCase{"Confirms", Device([](sim::SimOptions&) {}), kPieces3, TFlashResult::Updated,
                    kSuccessLines[3], 8000},
        VerdictCase{"ClosesWithoutAWord", Device([](auto& o) { o.ending = Ending::Silent; }),
                    kPieces3, TFlashResult::Failed,
                    "Update not confirmed by the device (connection closed)", 8000},
        // Waits for the final word 1.2 s in all, then gives up on it.
        VerdictCase{"HoldsTheConnectionOpenInSilence",
                    Device([](auto& o) { o.ending = Ending::HoldOpen; }), kPieces3,
                    TFlashResult::Failed, "Update not confirmed by the device", 8000},
        // Wine reports the reset as an orderly close.
        VerdictCase{"ResetsAfterTheLastAcknowledgement",
                    Device([](auto& o) { o.ending = Ending::Reset; }), kPieces3,
                    TFlashResult::Failed,
                    RunningUnderWine() ? "Update not confirmed by the device (connection closed)"
                                       : "Update not confirmed by the device (connection reset)",
                    8000},
        VerdictCase{"SaysSomethingElse", Device([](auto& o) { o.final_text = "FAIL: bad image"; }),
                    kPieces3, TFlashResult::Failed,
                    "Update not confirmed by the device: FAIL: bad image", 8000},
        // Its word cannot split the log line or reach the terminal as a
        // sequence.
        VerdictCase{"SaysSomethingUnprintable",
                    Device([](auto& o) { o.final_text = "FAIL:\x1b[2J\r\nfake\a line"; }), kPieces3,
                    TFlashResult::Failed,
                    "Update not confirmed by the device: "
                    "FAIL:\\x1b[2J\\r\\nfake\\x07 line",
                    8000},
        VerdictCase{"RejectsTheImage",
                    Device([](auto& o) { o.final_text = "ERROR[9]: new Flash config wrong\n"; }),
                    kPieces3, TFlashResult::Failed,
                    "Update failed: ERROR[9]: new Flash config wrong", 8000},
        // One byte every 0.6 s: each acknowledgement wait ends after 0.3 s in
        // all and the final word after 1.2 s, long before the device has said
        // everything (about 8 s).
        VerdictCase{"TricklesItsBytes", Device([](auto& o) { o.trickle_ms = 600; }), kPieces3,
                    TFlashResult::Failed, "Update not confirmed by the device", 6000},
        // Ten acknowledgement waits of 0.3 s without a byte: it stopped taking
        // data.
        VerdictCase{"NeverReads", Device([](auto& o) { o.never_read = true; }), kPieces20,
                    TFlashResult::Failed,
                    "The device stopped taking data: nothing acknowledged for 3 s", 9000},
        VerdictCase{"FailsWritingAndCloses", Device([](auto& o) {
                      o.close_after = 1460 * 3;
                      o.abort_text = "ERROR[2]: Flash Erase Failed\n";
                    }),
                    kPieces20, TFlashResult::Failed, "Update failed: ERROR[2]: Flash Erase Failed",
                    8000},
        // The error line comes in pieces with the acknowledgements, and the last piece is out
        // before the device closes.
        VerdictCase{"FailsWritingEarlyInAShortImage", Device([](auto& o) {
                      o.close_after = 1460;
                      o.abort_text = "ERROR[2]: Flash Erase Failed\n";
                    }),
                    kPieces3, TFlashResult::Failed, "Update failed: ERROR[2]: Flash Erase Failed",
                    8000},
        VerdictCase{"FailsWritingAndResets", Device([](auto& o) {
                      o.reset_after = 1460 * 3;
                      o.abort_text = "ERROR[1]: Flash Write Failed\n";
                    }),
                    kPieces20, TFlashResult::Failed, "Update failed: ERROR[1]: Flash Write Failed",
                    8000},
        // Words in place of a count end the run at the first piece: after a pause of 0.2 s, at
        // their line end, or, when they hold an error, at the error line's end.
        VerdictCase{"AnswersEachPieceWithOK", Device([](auto& o) { o.ack_text = "OK"; }), kPieces40,
                    TFlashResult::Failed, "Update not confirmed by the device: OK", 8000},
        VerdictCase{"AnswersWithWordsAfterItsCounts",
                    Device([](auto& o) { o.ack_text = "1460 OK\r\n"; }), kPieces40,
                    TFlashResult::Failed, "Update not confirmed by the device: OK", 8000},
        VerdictCase{"AnswersWithUnprintableWords",
                    Device([](auto& o) { o.ack_text = "done\x1b[2J\a!"; }), kPieces40,
                    TFlashResult::Failed, "Update not confirmed by the device: done\\x1b[2J\\x07!",
                    8000},
        VerdictCase{"AnswersWithALongLine",
                    Device([](auto& o) { o.ack_text = std::string(400, 'z') + "\r\n"; }), kPieces40,
                    TFlashResult::Failed,
                    "Update not confirmed by the device: " + std::string(300, 'z') +
                        "... (400 bytes in all)",
                    8000},
        VerdictCase{"TricklesWordsInsteadOfCounts", Device([](auto& o) {
                      o.ack_text = "FAIL: flash busy\r\n";
                      o.trickle_ms = 20;
                    }),
                    kPieces40, TFlashResult::Failed,
                    "Update not confirmed by the device: FAIL: flash busy", 8000},
        VerdictCase{"TricklesAnErrorInsteadOfACount", Device([](auto& o) {
                      o.ack_text = "ERROR[6]: Stream Read Timeout\n";
                      o.trickle_ms = 20;
                    }),
                    kPieces40, TFlashResult::Failed, "Update failed: ERROR[6]: Stream Read Timeout",
                    8000},
        // No count in ten acknowledgement waits of 0.3 s, whatever came instead.
        VerdictCase{"AnswersOnlyWhiteSpace", Device([](auto& o) { o.ack_text = "\r\n"; }),
                    kPieces40, TFlashResult::Failed,
                    "The device stopped taking data: nothing acknowledged for 3 s", 9000},
        VerdictCase{"TalksOnWithoutALineEnd", Device([](auto& o) {
                      o.ack_text = std::string(400, 'z');
                      o.trickle_ms = 20;
                    }),
                    kPieces40, TFlashResult::Failed,
                    "The device stopped taking data: nothing acknowledged for 3 s", 9000}),
    [](const auto& info) { return std::string(info.param.name); });

// The device's final word: only "OK" on its own confirms, wherever the word is cut.
struct WordCase {
  const char* name;
  std::string final_text;
  int ack_every;  // 2: the last count goes out glued to the word
  bool confirmed;
};

void PrintTo(const WordCase& c, std::ostream* os) {
  *os << c.name;
}

// Each word also after a streamed image, whose counts come run together.
class FlashRunFinalWords
    : public FlashRunTest,
      public ::testing::WithParamInterface<std::tuple<WordCase, bool /*stream*/>> {};

TEST_P(FlashRunFinalWords, ConfirmOnlyAsTheWordOK) {
  const auto& [c, stream] = GetParam();
  request_.stream = stream;
  sim::SimOptions o;
  o.zero_delay = true;
  o.final_text = c.final_text;
  o.ack_every = c.ack_every;
  StartDevice(o);
  Image(kPieces3);

  const TFlashResult outcome = Run(VerdictTimings());
  EXPECT_EQ(outcome, c.confirmed ? TFlashResult::Updated : TFlashResult::Failed);
  const auto messages = events_.Messages();
  ASSERT_FALSE(messages.empty());
  if (c.confirmed) {
    EXPECT_EQ(messages.back(), kSuccessLines.back());
  } else {
    EXPECT_EQ(messages.back().rfind("Update not confirmed by the device", 0), 0u)
        << messages.back();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Words, FlashRunFinalWords,
    ::testing::Combine(
        ::testing::Values(
            WordCase{"Ok", "OK", 1, true}, WordCase{"OkWithLineEnd", "OK\r\n", 1, true},
            WordCase{"OkAfterBlanks", " \r\nOK\n", 1, true},
            WordCase{"OkAfterGluedCounts", "OK", 2, true}, WordCase{"NotOk", "NOT OK", 1, false},
            WordCase{"Okay", "OKAY", 1, false}, WordCase{"Book", "BOOK", 1, false},
            WordCase{"FailNotOk", "FAIL: not OK", 1, false},
            WordCase{"OkInsideACount", "1OK2", 2, false}, WordCase{"OkTwice", "OKOK", 1, false},
            WordCase{"LowerCase", "ok", 1, false}, WordCase{"OkThenMore", "OK!", 1, false}),
        ::testing::Bool()),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) ? "Streamed" : "");
    });

// Changes the size of the image file on disk once the first piece is out.
// Systems whose share modes keep others from changing a file that is being sent
// refuse it; the test then skips.
void ChangeFileOnFirstPiece(FakeEvents& events, const std::string& path, std::uintmax_t new_size) {
  events.on_progress = [path, new_size, done = false](int position) mutable {
    if (position == 0 || done) return;
    done = true;
    std::error_code error;
    std::filesystem::resize_file(path, new_size, error);
  };
}

TEST_F(FlashRunTest, ImageCutShortWhileSentIsAFailure) {
  sim::SimOptions o;
  o.zero_delay = true;
  StartDevice(o);
  const std::size_t size = 200 * 1024;  // beyond the file's read-ahead, so the cut shows
  Image(size);
  ChangeFileOnFirstPiece(events_, request_.image_file, 100 * 1024);

  const TFlashResult outcome = Run(VerdictTimings());
  std::error_code error;
  if (std::filesystem::file_size(request_.image_file, error) == size) {
    GTEST_SKIP() << "this system keeps an image that is being sent from being changed";
  }
  EXPECT_EQ(outcome, TFlashResult::Failed);
  EXPECT_EQ(events_.Messages().back(),
            "Image file changed while it was being sent: it ended after 102400 "
            "of 204800 bytes");
}

TEST_F(FlashRunTest, ImageThatGrowsWhileSentIsSentAsAnnounced) {
  sim::SimOptions o;
  o.zero_delay = true;
  StartDevice(o);
  const std::size_t size = 200 * 1024;
  Image(size);
  ChangeFileOnFirstPiece(events_, request_.image_file, size + 5000);
  request_.verbose = true;

  const TFlashResult outcome = Run(VerdictTimings());
  std::error_code error;
  if (std::filesystem::file_size(request_.image_file, error) == size) {
    GTEST_SKIP() << "this system keeps an image that is being sent from being changed";
  }
  EXPECT_EQ(outcome, TFlashResult::Updated);
  std::size_t sent = 0;
  for (const auto& m : events_.Messages()) {
    if (m.rfind("Esp: WriteCount:: ", 0) == 0) sent += std::stoul(m.substr(18));
  }
  EXPECT_EQ(sent, size) << "only the announced bytes go out";
  EXPECT_EQ(Session().verdict, "OK");
}

}  // namespace
}  // namespace zelkora::testing
