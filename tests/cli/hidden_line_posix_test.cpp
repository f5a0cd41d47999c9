// The password prompt on a real (pseudo) terminal.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "cli/cli_platform.h"

namespace zelkora::cli {
namespace {

// Drives ReadHiddenLine on a pseudo terminal, with the test playing the user: it waits for the
// prompt on the master side, types there and reads back what the screen shows, while the reader
// works on the slave side. The reader runs in a thread where its result is wanted, and in a forked
// child where a signal is to end it. In all of these the prompt is the cue to act, and the echo
// mode is read from the terminal itself afterwards.
const std::string kPrompt = "Password for the device at ::1: ";

// A pseudo terminal in its default mode: line editing and echo on, as a user's shell has it.
class Terminal {
 public:
  // A step that fails leaves slave_ at -1, which Open() reports to the test. O_NOCTTY keeps this
  // terminal from becoming the controlling one of the test process.
  Terminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    const char* name = ::ptsname(master_);
    if (name != nullptr) slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  ~Terminal() {
    CloseMaster();
    if (slave_ >= 0) ::close(slave_);
  }
  // A copy would close the same descriptors a second time.
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  bool Open() const { return master_ >= 0 && slave_ >= 0; }
  int slave() const { return slave_; }
  // Hangs up the terminal, which ends a read blocked on the slave. May be called again, as the
  // destructor does, because the descriptor is set to -1.
  void CloseMaster() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }
  void Type(const std::string& keys) const {
    ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  bool EchoOn() const {
    termios mode{};
    return ::tcgetattr(slave_, &mode) == 0 && (mode.c_lflag & ECHO) != 0;
  }

  // What the terminal shows, read until it holds the text or a generous bound has passed.
  bool ShowsWithin(const std::string& text, int limit_ms = 20000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    // Searches all that was read so far, so a text split over two reads is found, and one that
    // came with an earlier call counts at once.
    while (screen.find(text) == std::string::npos) {
      // Worked out anew on each pass, so output that trickles in cannot stretch the limit.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd fd{master_, POLLIN, 0};
      // A timeout or an interrupted poll goes round again, and the deadline decides.
      if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[256];
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) return false;
      screen.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  }

  // Kept across calls, so a test can compare the whole screen at the end.
  std::string screen;

 private:
  int master_ = -1;
  int slave_ = -1;
};

struct TypedCase {
  const char* name;
  std::string keys;
  // Counted in bytes, so the "ö" in the first case takes two.
  std::size_t max_size;
  std::optional<std::string> expected;
};

void PrintTo(const TypedCase& c, std::ostream* os) {
  *os << c.name;
}

class HiddenLineTest : public ::testing::TestWithParam<TypedCase> {};

TEST_P(HiddenLineTest, ReadsWithoutEchoAndPutsTheEchoBack) {
  const TypedCase& c = GetParam();
  Terminal terminal;
  ASSERT_TRUE(terminal.Open());
  ASSERT_TRUE(terminal.EchoOn());

  std::optional<std::string> line;
  // The thread writes the result, so it may be read only after the join.
  std::thread reader(
      [&] { line = ReadHiddenLine(terminal.slave(), terminal.slave(), kPrompt, c.max_size); });
  // The prompt comes once the echo is off: only then are the keys typed.
  const bool prompted = terminal.ShowsWithin(kPrompt);
  // No ASSERT before the join: it would leave the function with the thread still running, and
  // destroying such a thread ends the program.
  if (prompted) {
    EXPECT_FALSE(terminal.EchoOn());
    terminal.Type(c.keys);
    // The prompt holds no newline and echo is off, so this one must come from the reader.
    EXPECT_TRUE(terminal.ShowsWithin("\n"));
  } else {
    terminal.CloseMaster();  // lets the reader out
  }
  reader.join();
  ASSERT_TRUE(prompted) << terminal.screen;

  EXPECT_EQ(line, c.expected);
  // The terminal turns the reader's "\n" into "\r\n" on its way to the screen.
  EXPECT_EQ(terminal.screen, kPrompt + "\r\n") << "nothing typed is shown";
  EXPECT_TRUE(terminal.EchoOn());
  // With a null new action, sigaction only reports the current one.
  struct sigaction interrupt {};
  ::sigaction(SIGINT, nullptr, &interrupt);
  EXPECT_EQ(interrupt.sa_handler, SIG_DFL) << "the program's own handling is back";
}

// In EditedLine the byte 0x7f is the erase key: "s3cx" loses its x and "cret" follows, giving
// "s3ccret". The literal is split there because "\x7fc" would be read as one longer escape. An
// empty line gives an empty string, while end of input (0x04) gives no value, so the two can be
// told apart. With a limit of 8, eight bytes come back whole and twelve come back as nine.
const TypedCase kTypedCases[] = {
    {"Line", "s3cret wörd\n", 64, "s3cret wörd"},
    {"EditedLine",
     "s3cx\x7f"
     "cret\n",
     64, "s3ccret"},
    {"EmptyLine", "\n", 64, ""},
    {"LongestLine", "12345678\n", 8, "12345678"},
    // Cut one byte past the limit, so that the caller can tell it was too long.
    {"LineTooLong", "1234567890ab\n", 8, "123456789"},
    {"InputEnds", "\x04", 64, std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Cases, HiddenLineTest, ::testing::ValuesIn(kTypedCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HiddenLineTest, NoTerminalNoPrompt) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  // A pipe is no terminal, so the call must return at once although nothing was written to it.
  EXPECT_EQ(ReadHiddenLine(fds[0], fds[1], kPrompt, 64), std::nullopt);
  ::close(fds[1]);
  char c = 0;
  // The write end is closed by now, so an empty pipe reads as 0 instead of blocking.
  EXPECT_EQ(::read(fds[0], &c, 1), 0) << "no prompt written";
  ::close(fds[0]);
}

// A program stopped at the prompt must not leave the user's terminal without echo.
class HiddenLineSignalTest : public ::testing::TestWithParam<int> {};

TEST_P(HiddenLineSignalTest, EndingSignalPutsTheEchoBack) {
  Terminal terminal;
  ASSERT_TRUE(terminal.Open());
  // The signal must end a process of its own, not the test. The parent keeps the slave open, so
  // the echo mode can still be read after the child is gone.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // Leaves by _exit, so the child does not run the exit handlers of the test program it was copied
  // from. A normal return gives status 0, which the parent takes as a failure, as it expects death
  // by signal.
  if (child == 0) {
    ReadHiddenLine(terminal.slave(), terminal.slave(), kPrompt, 64);
    ::_exit(0);
  }
  // A signal sent before the prompt could arrive with echo still on and prove nothing. Without a
  // prompt SIGKILL is used, so that waitpid cannot hang.
  const bool prompted = terminal.ShowsWithin(kPrompt);
  ::kill(child, prompted ? GetParam() : SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(prompted) << terminal.screen;
  ASSERT_TRUE(WIFSIGNALED(status)) << "the signal still ends the program";
  EXPECT_EQ(WTERMSIG(status), GetParam());
  EXPECT_TRUE(terminal.EchoOn());
}

TEST(HiddenLineSignalTest, IgnoredSignalStaysIgnored) {
  Terminal terminal;
  ASSERT_TRUE(terminal.Open());
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGHUP, SIG_IGN);  // as under nohup
    // The exit code carries the result to the parent: 0 if a line was read, 1 if not.
    const bool read = ReadHiddenLine(terminal.slave(), terminal.slave(), kPrompt, 64).has_value();
    ::_exit(read ? 0 : 1);
  }
  const bool prompted = terminal.ShowsWithin(kPrompt);
  if (prompted) {
    ::kill(child, SIGHUP);
    // Typed after the signal, so exit code 0 shows that the read went on in spite of it.
    terminal.Type("s3cret\n");
  } else {
    ::kill(child, SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(prompted) << terminal.screen;
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Test names come out as INT, TERM and HUP, made only of letters as googletest requires.
INSTANTIATE_TEST_SUITE_P(Signals, HiddenLineSignalTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) { return std::string(::sigabbrev_np(info.param)); });

}  // namespace
}  // namespace zelkora::cli
