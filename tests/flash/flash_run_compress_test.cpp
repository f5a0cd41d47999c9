// Runs that send a firmware image gzipped, through the front ends' entry: what the device
// stores, what the log says, and the second, uncompressed attempt at a device that refuses it.
#include <chrono>
#include <fstream>
#include <iterator>

#include "flash/device_text.h"
#include "flash/md5.h"
#include "flash/run_flash.h"
#include "flash_run_fixture.h"
#include "support/gzip_bytes.h"

namespace zelkora::testing {
namespace {

// Compared as a whole message, so a change of wording in the log has to be made here too. Tests
// also count it to show that no second attempt was announced, and such a count would stay at zero
// if the texts drifted apart.
constexpr const char* kFallBackLine =
    "The device does not take compressed images; sending it uncompressed";
constexpr const char* kMagicRefusedLine = "Update failed: ERROR[10]: Magic byte is not 0xE9";

// The events a front end gets, kept for the test.
class RecordedEvents final : public IFlashEvents {
 public:
  std::vector<std::string> lines;
  std::vector<std::string> ports_chosen;
  int last_position = -1;
  // Given as the answer each time a password is asked for; nullopt gives none. The counter next to
  // it shows whether a second attempt asked again.
  std::optional<std::string> password;
  int passwords_asked = 0;
  // Runs inside LogLine, after the line is stored, so a test can act at an exact point of the run.
  std::function<void(std::string_view)> on_line;

  void LogLine(std::string_view line) override {
    lines.emplace_back(line);
    if (on_line) on_line(line);
  }
  void Progress(int position, int) override { last_position = position; }
  void LocalPortChosen(const std::string& text) override { ports_chosen.push_back(text); }
  std::optional<std::string> PasswordWanted(std::string_view) override {
    ++passwords_asked;
    return password;
  }

  // The lines without their time stamps.
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    // A stamp takes 13 characters. Shorter lines are kept whole, because substr throws when it
    // starts past the end.
    for (const auto& line : lines)
      out.push_back(line.size() >= 13 ? line.substr(13) : line);
    return out;
  }
  int Count(const std::string& message) const {
    const auto m = Messages();
    return static_cast<int>(std::count(m.begin(), m.end(), message));
  }
};

// Uses the program's own Md5, so a comparison with it shows which bytes were digested, not that
// the algorithm is right.
std::string Md5Of(std::string_view bytes) {
  Md5 md5;
  md5.Update(bytes.data(), bytes.size());
  return DigestText(md5.Finish());
}

std::string ReadFile(const std::string& path) {
  // Binary mode keeps line ends untranslated on Windows. A file that cannot be opened reads as an
  // empty string.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class CompressTest : public FlashRunTest {
 protected:
  static sim::SimOptions Fast() {
    sim::SimOptions o;
    o.zero_delay = true;
    return o;
  }

  // Copies file, address and port as they are at the time of the call, so the tests start the
  // device and set image_file first. Except for compress, the other fields keep their defaults.
  TFlashRequest Request() const {
    TFlashRequest r;
    r.image_file = request_.image_file;
    r.device_address = request_.device_address;
    r.device_port = request_.device_port;
    r.compress = true;
    return r;
  }

  // A token of the run's own: its wake handle is closed before the descriptor check.
  TFlashOutcome Flash(const TFlashRequest& request, const TCancelToken& cancel = TCancelToken()) {
    // Calls RunFlash directly with recorded_, so the lines, ports and password requests of these
    // runs are found there and not in the fixture's events_.
    return RunFlash(request, recorded_, cancel, FastTimings(), ports_);
  }

  std::vector<sim::SimSession> Sessions(std::size_t n) {
    // The session is waited for rather than read at once, as the run may return before the device
    // has recorded it. EXPECT is used because ASSERT needs a function returning void.
    EXPECT_TRUE(sim_->WaitSessions(n, 5000)) << "the device saw fewer than " << n << " sessions";
    return sim_->Sessions();
  }

  RecordedEvents recorded_;
};

struct RoundTripCase {
  const char* name;
  std::size_t size;
};

// GoogleTest finds this by its name and signature; without it a failing case would be printed as
// the raw bytes of the struct. The other case types below have one for the same reason.
void PrintTo(const RoundTripCase& c, std::ostream* os) {
  *os << c.name;
}

// The parameter comes through WithParamInterface because the fixture already is a ::testing::Test;
// TestWithParam would add a second one.
class CompressRoundTrip : public CompressTest,
                          public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(CompressRoundTrip, DeviceStoresAStreamThatUnpacksToTheFile) {
  sim::SimOptions o = Fast();
  o.save_to = dir_.PathOf("stored.bin");
  StartDevice(o);
  const std::string file = FirmwareLikeBytes(GetParam().size);
  request_.image_file = dir_.WriteFile("firmware.bin", file);

  const TFlashOutcome outcome = Flash(Request());
  ASSERT_EQ(outcome.result, TFlashResult::Updated) << recorded_.Messages().back();

  const auto session = Sessions(1).front();
  const std::string stored = ReadFile(o.save_to);
  // The checks form a chain: what was saved is what was received, it unpacks to the file, and the
  // size and digest the device was told are those of the stream, not of the file.
  EXPECT_EQ(stored, session.received);
  // Compared inside EXPECT_TRUE so that a failure does not print up to 700,000 bytes of binary
  // data.
  EXPECT_TRUE(Gunzip(stored) == file) << "the stored stream does not unpack to the file";
  EXPECT_EQ(session.size, static_cast<std::int64_t>(stored.size()));
  EXPECT_EQ(session.md5, Md5Of(stored));

  const auto messages = recorded_.Messages();
  // Rounds to the nearest whole percent in integers by adding half the divisor. For 5000 bytes to
  // 3333, (666600 + 5000) / 10000 gives 67, where plain division would cut 66.66 to 66.
  const std::int64_t percent =
      (200 * static_cast<std::int64_t>(stored.size()) + static_cast<std::int64_t>(file.size())) /
      (2 * static_cast<std::int64_t>(file.size()));
  const std::string compressed =
      "Compressed " + request_.image_file + ": " + std::to_string(file.size()) + " bytes to " +
      std::to_string(stored.size()) + " (" + std::to_string(percent) + " %)";
  const auto at = std::find(messages.begin(), messages.end(), compressed);
  // Has to stop the test on a miss, since the next line reads the element after this one.
  ASSERT_NE(at, messages.end()) << "no line " << compressed;
  // The invitation carries the digest of the stream, so compressing must be finished before it is
  // sent; the two lines are expected next to each other.
  EXPECT_EQ(*std::next(at), "Send invitation to ESP @ 127.0.0.1 with MD5[" + session.md5 + "]");
  EXPECT_EQ(std::vector<std::string>(messages.end() - 4, messages.end()), kSuccessLines);
  EXPECT_EQ(recorded_.last_position, 100);
}

INSTANTIATE_TEST_SUITE_P(Sizes, CompressRoundTrip,
                         ::testing::Values(RoundTripCase{"OnePiece", 1460},
                                           RoundTripCase{"AFewPieces", 5000},
                                           // past the input and output blocks of both passes
                                           RoundTripCase{"ManyBlocks", 700 * 1000}),
                         [](const auto& info) { return std::string(info.param.name); });

// An empty password stands for a device that asks for none; the test then expects no request for
// one.
struct FallBackCase {
  const char* name;
  sim::SimOptions::NoGzip no_gzip;
  std::string password;
};

void PrintTo(const FallBackCase& c, std::ostream* os) {
  *os << c.name;
}

class CompressFallBack : public CompressTest, public ::testing::WithParamInterface<FallBackCase> {};

// The device refuses the gzip stream with its magic byte error, and the run must then send the
// plain file by itself and end as updated. The cases differ in when the refusal comes and in
// whether a password is involved.
TEST_P(CompressFallBack, RefusedStreamIsFollowedByThePlainImage) {
  const FallBackCase& c = GetParam();
  sim::SimOptions o = Fast();
  o.no_gzip = c.no_gzip;
  o.password = c.password;
  o.save_to = dir_.PathOf("stored.bin");
  StartDevice(o);
  const std::string file = FirmwareLikeBytes(40 * 1000);
  request_.image_file = dir_.WriteFile("firmware.bin", file);
  recorded_.password = c.password.empty() ? std::nullopt : std::optional(c.password);

  const TFlashOutcome outcome = Flash(Request());
  ASSERT_EQ(outcome.result, TFlashResult::Updated) << recorded_.Messages().back();

  const auto sessions = Sessions(2);
  ASSERT_EQ(sessions.size(), 2u);
  // A gzip stream begins with 1F 8B, which shows that the first attempt really was compressed.
  EXPECT_EQ(sessions[0].received.substr(0, 2), "\x1F\x8B");
  EXPECT_EQ(sessions[0].verdict, "ERROR[10]: Magic byte is not 0xE9");
  EXPECT_EQ(sessions[1].verdict, "OK");
  // Both sessions save to the same path, so finding the plain file there shows that nothing of the
  // refused stream was left in it.
  EXPECT_TRUE(ReadFile(o.save_to) == file) << "the device keeps the plain image";
  // The second attempt needs a digest of its own; reusing the one of the stream would not match
  // the plain file.
  EXPECT_EQ(sessions[1].md5, Md5Of(file));

  const auto messages = recorded_.Messages();
  const auto refused = std::find(messages.begin(), messages.end(), kMagicRefusedLine);
  // These two assertions guard the dereference below: the refusal must be in the log and must not
  // be its last line.
  ASSERT_NE(refused, messages.end());
  ASSERT_NE(std::next(refused), messages.end());
  EXPECT_EQ(*std::next(refused), kFallBackLine);
  EXPECT_EQ(recorded_.Count(kFallBackLine), 1);
  EXPECT_EQ(recorded_.Count("**** Flash ESP with [" + request_.image_file + "]"), 2)
      << "the second attempt logs the whole run again";
  EXPECT_EQ(std::vector<std::string>(messages.end() - 4, messages.end()), kSuccessLines);
  EXPECT_EQ(recorded_.ports_chosen.size(), 2u) << "each attempt draws its own port";
  // The outcome covers both attempts but reports the port of the last one, to which the device
  // connected.
  EXPECT_EQ(outcome.local_port, sessions[1].tcp_port);
  EXPECT_EQ(recorded_.passwords_asked, c.password.empty() ? 0 : 1) << "asked once, then reused";
  if (!c.password.empty()) {
    // Both sessions were authenticated although the password was asked for once, so the second
    // attempt must have used the answer to the first.
    EXPECT_EQ(sessions[0].auth_reply, "OK");
    EXPECT_EQ(sessions[1].auth_reply, "OK");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Devices, CompressFallBack,
    ::testing::Values(FallBackCase{"RefusedAfterTheFirstPiece", sim::SimOptions::NoGzip::First, ""},
                      FallBackCase{"RefusedAtTheEnd", sim::SimOptions::NoGzip::End, ""},
                      FallBackCase{"PasswordOfTheFirstAttemptReused", sim::SimOptions::NoGzip::End,
                                   "pass word"}),
    [](const auto& info) { return std::string(info.param.name); });

// final_text is the device's last word in the cases where no_gzip does not bring the refusal; it
// stays empty where it does.
struct NoRetryCase {
  const char* name;
  bool gzip_file;  // the file is a gzip stream already
  bool compress;
  sim::SimOptions::NoGzip no_gzip;
  std::string final_text;
  std::string last_line;
};

void PrintTo(const NoRetryCase& c, std::ostream* os) {
  *os << c.name;
}

class CompressNoRetry : public CompressTest, public ::testing::WithParamInterface<NoRetryCase> {};

// A second attempt needs two things: the tool compressed the image itself, and the device answered
// with the magic byte error. Each case lacks one of them, so the first failure is final and its
// message must be the last line.
TEST_P(CompressNoRetry, FailureEndsTheRun) {
  const NoRetryCase& c = GetParam();
  sim::SimOptions o = Fast();
  o.no_gzip = c.no_gzip;
  o.final_text = c.final_text;
  StartDevice(o);
  const std::string plain = FirmwareLikeBytes(20 * 1000);
  request_.image_file = dir_.WriteFile("firmware.bin", c.gzip_file ? Gzip(plain) : plain);
  TFlashRequest request = Request();
  request.compress = c.compress;

  EXPECT_EQ(Flash(request).result, TFlashResult::Failed);
  EXPECT_EQ(recorded_.Messages().back(), c.last_line);
  EXPECT_EQ(recorded_.Count(kFallBackLine), 0);
  // The wait has to be longer than the one-second pause before a second attempt; a shorter one
  // would pass even if the run were about to try again. Each case therefore takes the full 1.5 s.
  EXPECT_FALSE(sim_->WaitSessions(2, 1500)) << "the run was tried again";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompressNoRetry,
    ::testing::Values(
        // The compressed image was taken; the device failed for another reason.
        NoRetryCase{"OtherErrorOfACompressedImage", false, true, sim::SimOptions::NoGzip::Takes,
                    "ERROR[9]: new Flash config wrong, real size: 4194304\n",
                    "Update failed: ERROR[9]: new Flash config wrong, real size: 4194304"},
        // Nothing smaller to send: the tool did not compress these.
        NoRetryCase{"GzipFileRefused", true, true, sim::SimOptions::NoGzip::End, "",
                    kMagicRefusedLine},
        NoRetryCase{"PlainImageRefused", false, false, sim::SimOptions::NoGzip::Takes,
                    "ERROR[10]: Magic byte is not 0xE9\n", kMagicRefusedLine}),
    [](const auto& info) { return std::string(info.param.name); });

struct AsItIsCase {
  const char* name;
  bool gzip_file;
  bool filesystem;
};

void PrintTo(const AsItIsCase& c, std::ostream* os) {
  *os << c.name;
}

class CompressAsItIs : public CompressTest, public ::testing::WithParamInterface<AsItIsCase> {};

// Compression is requested in both cases but must not be applied: one file is a gzip stream
// already, the other is a filesystem image. The device has to receive the file byte for byte, and
// the log must not mention compressing.
TEST_P(CompressAsItIs, ImageGoesUncompressed) {
  const AsItIsCase& c = GetParam();
  StartDevice(Fast());
  const std::string plain = FirmwareLikeBytes(20 * 1000);
  const std::string file = c.gzip_file ? Gzip(plain) : plain;
  request_.image_file = dir_.WriteFile("image.bin", file);
  TFlashRequest request = Request();
  request.filesystem = c.filesystem;

  EXPECT_EQ(Flash(request).result, TFlashResult::Updated) << recorded_.Messages().back();
  const auto session = Sessions(1).front();
  EXPECT_TRUE(session.received == file) << "the image was not sent as it is";
  EXPECT_EQ(session.md5, Md5Of(file));
  for (const auto& m : recorded_.Messages())
    EXPECT_NE(m.rfind("Compressed ", 0), 0u) << m;
}

INSTANTIATE_TEST_SUITE_P(Images, CompressAsItIs,
                         ::testing::Values(AsItIsCase{"GzipImage", true, false},
                                           AsItIsCase{"FilesystemImage", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct NoShrinkCase {
  const char* name;
  std::size_t size;
};

void PrintTo(const NoShrinkCase& c, std::ostream* os) {
  *os << c.name;
}

class CompressNoShrink : public CompressTest, public ::testing::WithParamInterface<NoShrinkCase> {};

// An image whose stream is no smaller goes itself, first time, to a device that would refuse a
// gzip stream; the log says what compressing would have given.
TEST_P(CompressNoShrink, ImageGoesAsItIs) {
  sim::SimOptions o = Fast();
  // With a device that refuses gzip, sending the stream by mistake would show as a refusal and an
  // extra attempt, not as a slightly larger upload.
  o.no_gzip = sim::SimOptions::NoGzip::First;
  StartDevice(o);
  // One byte cannot shrink, because the gzip header and trailer alone take 18 bytes; random bytes
  // offer nothing to compress.
  const std::string file = ImageBytes(GetParam().size);
  request_.image_file = dir_.WriteFile("firmware.bin", file);

  const TFlashOutcome outcome = Flash(Request());
  ASSERT_EQ(outcome.result, TFlashResult::Updated) << recorded_.Messages().back();
  const auto session = Sessions(1).front();
  EXPECT_TRUE(session.received == file) << "the image was not sent as it is";
  EXPECT_EQ(session.md5, Md5Of(file));

  const std::string head =
      "Compressed " + request_.image_file + ": " + std::to_string(file.size()) + " bytes to ";
  const std::string tail = "; sending it as it is";
  int lines = 0;
  for (const auto& m : recorded_.Messages()) {
    if (m.rfind("Compressed ", 0) != 0) continue;
    ++lines;
    // Both ends are checked before the line is cut up, since the number is taken from right behind
    // the head.
    ASSERT_TRUE(m.starts_with(head) && m.ends_with(tail)) << m;
    const std::string rest = m.substr(head.size());  // "M (P %)", then the tail
    // stoll stops at the first character that is not a digit, here the space before the bracket.
    const std::int64_t to = std::stoll(rest);
    // Equal sizes count as no gain, so the file itself is sent in that case too.
    EXPECT_GE(to, static_cast<std::int64_t>(file.size())) << m;
    // The same rounding as in the round trip, here above 100: if one byte became 21, (4200 + 1) /
    // 2 would give 2100 %.
    const std::int64_t percent = (200 * to + static_cast<std::int64_t>(file.size())) /
                                 (2 * static_cast<std::int64_t>(file.size()));
    // The rest is rebuilt and compared whole, so nothing unexpected can stand between the number
    // and the tail.
    EXPECT_EQ(rest, std::to_string(to) + " (" + std::to_string(percent) + " %)" + tail);
  }
  EXPECT_EQ(lines, 1);
  EXPECT_EQ(recorded_.Count(kFallBackLine), 0);
}

INSTANTIATE_TEST_SUITE_P(Images, CompressNoShrink,
                         ::testing::Values(NoShrinkCase{"OneByte", 1},
                                           // random bytes, past the blocks of both passes
                                           NoShrinkCase{"RandomBytes", 200 * 1000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CompressTest, NameWithControlBytesIsEscapedInTheCompressedLine) {
#ifdef _WIN32
  GTEST_SKIP() << "a Windows file name holds no control characters";
#endif
  StartDevice(Fast());
  request_.image_file = dir_.WriteFile("fw\tnew\x1b.bin", FirmwareLikeBytes(20000));
  ASSERT_EQ(Flash(Request()).result, TFlashResult::Updated) << recorded_.Messages().back();
  const auto messages = recorded_.Messages();
  const std::string escaped = "Compressed " + EscapedText(request_.image_file) + ": ";
  // Makes sure the expected text itself holds the escapes. Otherwise a file name that reached the
  // log raw could match an equally raw expectation.
  ASSERT_NE(escaped.find("\\tnew\\x1b"), std::string::npos) << escaped;
  // Matches the beginning of the line only, because the sizes that follow are not worked out in
  // this test.
  EXPECT_TRUE(std::any_of(messages.begin(), messages.end(),
                          [&](const std::string& m) { return m.rfind(escaped, 0) == 0; }))
      << "no line starting " << escaped;
}

// Cancels from inside the log callback, at the moment the fall-back line is reported, so the token
// is already set when the pause begins. No second thread or timing guess is needed.
TEST_F(CompressTest, CancelEndsThePauseBeforeTheSecondAttempt) {
  sim::SimOptions o = Fast();
  o.no_gzip = sim::SimOptions::NoGzip::First;
  StartDevice(o);
  request_.image_file = dir_.WriteFile("firmware.bin", FirmwareLikeBytes(20 * 1000));
  std::chrono::steady_clock::time_point cancelled{};
  TCancelToken cancel;
  recorded_.on_line = [&](std::string_view line) {
    // The callback gets the line with its time stamp in front, so the end is compared and not the
    // whole.
    if (line.ends_with(kFallBackLine)) {
      cancelled = std::chrono::steady_clock::now();
      cancel.Cancel("window closed");
    }
  };

  EXPECT_EQ(Flash(Request(), cancel).result, TFlashResult::Cancelled);
  const auto waited = std::chrono::steady_clock::now() - cancelled;
  // Without the fall-back line, cancelled would still hold its initial value and the measured time
  // would mean nothing, so the test stops here.
  ASSERT_TRUE(cancel.Cancelled()) << "no fall-back: " << recorded_.Messages().back();
  EXPECT_EQ(recorded_.Messages().back(), "Update cancelled: window closed");
  // The opening line appears once, which shows that the second attempt never began.
  EXPECT_EQ(recorded_.Count("**** Flash ESP with [" + request_.image_file + "]"), 1);
  // The pause lasts a second; a cancel that it honours ends it at once.
  EXPECT_LT(waited, std::chrono::milliseconds(800));
}

}  // namespace
}  // namespace zelkora::testing
