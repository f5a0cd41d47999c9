// Runs that a cancel from another thread ends in each of their waits, as the window's close box
// does: at once, with one last line, every handle closed.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "flash_run_fixture.h"

namespace zelkora::testing {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kReason = "the window was closed";
constexpr const char* kCancelLine = "Update cancelled: the window was closed";
constexpr const char* kPassword = "s3cret";
// Every wait of these runs is 10 s; a cancel must end them far sooner.
constexpr int kWaitMs = 10000;
constexpr auto kPromptly = std::chrono::milliseconds(2000);

// The moment the run is in the wait under test, as its events show it.
enum class Cue {
  Before,    // cancelled before the run starts
  Start,     // soon after the run starts: it is reading the image for its digest
  Line,      // a log line that begins with `cue_text`
  Password,  // the password is asked for, and given at once
  Held,      // the password is asked for, and the prompt stays up until the cancel
  Done,      // the bar at 100: all bytes are out, the final word is awaited
};

struct CancelCase {
  const char* name;
  void (*device)(sim::SimOptions&);
  std::size_t image_size;  // 0: a sparse image too large to digest before the cancel
  Cue cue;
  std::string cue_text;
  std::string line_before;  // the line the cancel line follows; empty: none
  bool verbose = false;
  bool stream = false;  // sent without waiting for each acknowledgement
};

void PrintTo(const CancelCase& c, std::ostream* os) {
  *os << c.name;
}

TFlashTimings LongWaits() {
  TFlashTimings t;
  t.reply_wait = kWaitMs;
  t.accept_wait = kWaitMs;
  t.socket_timeout = kWaitMs;
  t.ack_wait = kWaitMs;
  t.final_wait = kWaitMs;
  return t;
}

// Set once by the run's thread, awaited by the cancelling one.
class Latch {
 public:
  void Open() {
    const std::lock_guard lock(mutex_);
    open_ = true;
    opened_.notify_all();
  }
  bool Wait(std::chrono::milliseconds bound) {
    std::unique_lock lock(mutex_);
    return opened_.wait_for(lock, bound, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

class FlashRunCancel : public FlashRunTest, public ::testing::WithParamInterface<CancelCase> {
 protected:
  void Hook(const CancelCase& c, Latch& cue, const TCancelToken& token) {
    events_.on_line = [&c, &cue](const std::string& line) {
      if (c.cue == Cue::Line && line.find(c.cue_text) == 13) cue.Open();
    };
    events_.on_progress = [&c, &cue](int position) {
      if (c.cue == Cue::Done && position == 100) cue.Open();
    };
    events_.on_password = [&c, &cue, &token] {
      if (c.cue != Cue::Password && c.cue != Cue::Held) return;
      cue.Open();
      // The window's prompt closes with the window, and gives no password then.
      while (c.cue == Cue::Held && !token.Cancelled())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
  }
};

TEST_P(FlashRunCancel, EndsTheWaitAtOnceWithOneLine) {
  const CancelCase& c = GetParam();
  sim::SimOptions o;
  o.idle_timeout_ms = 3 * kWaitMs;  // the device outwaits the run
  c.device(o);
  StartDevice(o);
  if (c.image_size > 0) {
    Image(c.image_size);
  } else {
    request_.image_file = dir_.WriteFile("huge.bin", std::string(1, '\xE9'));
    std::error_code ec;
    std::filesystem::resize_file(request_.image_file, std::uintmax_t{8} << 30, ec);
    if (ec) GTEST_SKIP() << "no large file here: " << ec.message();
  }
  request_.verbose = c.verbose;
  request_.stream = c.stream;
  if (c.cue == Cue::Password) events_.password = kPassword;

  TCancelToken token;
  Latch cue;
  Hook(c, cue, token);
  if (c.cue == Cue::Start || c.cue == Cue::Before) cue.Open();
  if (c.cue == Cue::Before) token.Cancel(kReason);

  Clock::time_point cancelled_at{};
  std::thread canceller([&] {
    if (c.cue == Cue::Before) return;
    if (!cue.Wait(std::chrono::milliseconds(2 * kWaitMs))) ADD_FAILURE() << "the cue never came";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // well inside the wait
    cancelled_at = Clock::now();
    token.Cancel(kReason);
    token.Cancel("a second reason is not taken");
  });
  const TFlashOutcome outcome = RunOutcome(LongWaits(), token);
  const auto ended_at = Clock::now();
  canceller.join();

  EXPECT_EQ(outcome.result, TFlashResult::Cancelled);
  if (c.cue != Cue::Before) {
    EXPECT_LT(ended_at - cancelled_at, kPromptly) << "the run outlasted its cancel";
  }
  auto messages = events_.Messages();
  if (c.verbose) {
    // The sockets close after the last line, as after every other failure; no error shows.
    while (!messages.empty() && messages.back().find(": SocketClose:: ") != std::string::npos)
      messages.pop_back();
    for (const auto& m : messages)
      EXPECT_EQ(m.find("Error::"), std::string::npos) << m;
  }
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), kCancelLine);
  EXPECT_EQ(std::count(messages.begin(), messages.end(), kCancelLine), 1);
  if (c.line_before.empty()) {
    EXPECT_EQ(messages.size(), 1u) << ::testing::PrintToString(messages);
  } else {
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[messages.size() - 2].rfind(c.line_before, 0), 0u)
        << ::testing::PrintToString(messages);
  }
}

void Plain(sim::SimOptions&) {}

INSTANTIATE_TEST_SUITE_P(
    Waits, FlashRunCancel,
    ::testing::Values(
        CancelCase{"BeforeTheRun", Plain, 100, Cue::Before, "", ""},
        CancelCase{"DigestOfALargeImage", Plain, 0, Cue::Start, "", ""},
        CancelCase{"InvitationReply", [](auto& o) { o.reply = sim::SimOptions::Reply::None; }, 100,
                   Cue::Line, "Send invitation", "Send invitation"},
        CancelCase{"InvitationReplyVerbose",
                   [](auto& o) { o.reply = sim::SimOptions::Reply::None; }, 100, Cue::Line,
                   "Send invitation", "Udp: WriteCount:: ", true},
        CancelCase{"InvitationResent", [](auto& o) { o.reply = sim::SimOptions::Reply::None; }, 100,
                   Cue::Line, "Invitation sent again", "Udp: WriteCount:: ", true},
        CancelCase{"PasswordPrompt", [](auto& o) { o.password = kPassword; }, 100, Cue::Held, "",
                   "Send invitation"},
        CancelCase{"PasswordVerdict",
                   [](auto& o) {
                     o.password = kPassword;
                     o.auth_no_answer = true;
                   },
                   100, Cue::Password, "", "Send invitation"},
        CancelCase{"DeviceConnection", [](auto& o) { o.connect = sim::SimOptions::Connect::Never; },
                   100, Cue::Line, "Wait for device data channel", "Wait for device data channel"},
        CancelCase{"DeviceConnectionVerbose",
                   [](auto& o) { o.connect = sim::SimOptions::Connect::Never; }, 100, Cue::Line,
                   "Wait for device data channel", "Wait for device data channel", true},
        CancelCase{"Acknowledgement",
                   [](auto& o) {
                     o.zero_delay = true;
                     o.no_acks = true;
                   },
                   1460 * 3, Cue::Line, "Sending data...", "Sending data..."},
        CancelCase{"AcknowledgementVerbose",
                   [](auto& o) {
                     o.zero_delay = true;
                     o.no_acks = true;
                   },
                   1460 * 3, Cue::Line, "Sending data...", "Esp: WriteCount:: 1460", true},
        // An error line without its line end, in place of a count, is awaited to that end.
        CancelCase{"DeviceWordsInsteadOfACount",
                   [](auto& o) {
                     o.zero_delay = true;
                     o.ack_text = "ERROR[6]: Stream Read Timeout";
                   },
                   1460 * 3, Cue::Line, "Sending data...", "Sending data..."},
        CancelCase{"FinalWord",
                   [](auto& o) {
                     o.zero_delay = true;
                     o.ending = sim::SimOptions::Ending::HoldOpen;
                   },
                   1460 + 1000, Cue::Done, "", "Sending data..."},
        // Streamed: the writer held back by a device that stopped reading, and the wait for
        // the word after the last count.
        CancelCase{"StreamToADeviceThatStopsReading", [](auto& o) { o.never_read = true; },
                   1460 * 300, Cue::Line, "Sending data...", "Sending data...", false, true},
        CancelCase{"StreamToADeviceThatStopsReadingVerbose", [](auto& o) { o.never_read = true; },
                   1460 * 300, Cue::Line, "Sending data...", "Esp: WriteCount:: ", true, true},
        CancelCase{"StreamFinalWord",
                   [](auto& o) {
                     o.zero_delay = true;
                     o.ending = sim::SimOptions::Ending::HoldOpen;
                   },
                   1460 + 1000, Cue::Done, "", "Sending data...", false, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zelkora::testing
