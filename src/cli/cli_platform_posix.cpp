#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "cli/cli_platform.h"
#include "cli/secret_text.h"

namespace zelkora::cli {

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  // The bytes are copied without conversion, so they count as UTF-8 already.
  return std::vector<std::string>(argv, argv + argc);
}

void PrepareStandardOutputs() {
  // A write to a closed pipe then fails with EPIPE, which WriteAll reports as false.
  std::signal(SIGPIPE, SIG_IGN);
}

bool IsTerminal(int fd) {
  return ::isatty(fd) == 1;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      // Interrupted before a byte went out, so the same range is tried again.
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

namespace {

// The terminal's mode before the echo went off, for the signal handler to put back.
termios g_saved_mode{};
// -1 means that there is no mode to put back.
volatile sig_atomic_t g_saved_fd = -1;

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Raising the signal again under its default action lets the parent process see a death by that
// signal, not an ordinary exit.
void RestoreAndRaise(int signal_number) {
  if (g_saved_fd >= 0) ::tcsetattr(g_saved_fd, TCSANOW, &g_saved_mode);
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

// Echo off for its lifetime, with the ending signals turning it back on first.
class EchoOff {
 public:
  explicit EchoOff(int fd) {
    if (::tcgetattr(fd, &g_saved_mode) != 0) return;
    termios quiet = g_saved_mode;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
    g_saved_fd = fd;
    struct sigaction action {};
    action.sa_handler = RestoreAndRaise;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
      ::sigaction(kEndingSignals[i], nullptr, &previous_[i]);
      // Only a signal that would end the program: an ignored one (a run under nohup) stays
      // ignored, and one the program handles (a cancel) ends the read through the wake handle.
      if (previous_[i].sa_handler == SIG_DFL) ::sigaction(kEndingSignals[i], &action, nullptr);
    }
    // Typed-ahead text was echoed already: it is no part of the answer.
    if (::tcsetattr(fd, TCSAFLUSH, &quiet) != 0) {
      Restore();
      return;
    }
    active_ = true;
  }
  ~EchoOff() {
    if (active_) Restore();
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;
  bool active() const { return active_; }

 private:
  void Restore() {
    ::tcsetattr(g_saved_fd, TCSANOW, &g_saved_mode);
    // The handlers go back only after the mode, so a signal during the restore still finds one
    // that turns the echo on.
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
      ::sigaction(kEndingSignals[i], &previous_[i], nullptr);
    g_saved_fd = -1;
  }

  struct sigaction previous_[std::size(kEndingSignals)]{};
  bool active_ = false;
};

}  // namespace

std::optional<std::string> EnvironmentText(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  // A variable that is set but empty gives an empty string, not none.
  return std::string(value);
}

namespace {

// Waits for the next byte of input; false at the end of input or once the wake handle is
// readable.
bool InputOrWake(int in_fd, TSocketHandle wake) {
  pollfd fds[2] = {{in_fd, POLLIN, 0},
                   {wake == kInvalidSocket ? -1 : static_cast<int>(wake), POLLIN, 0}};
  for (;;) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (fds[1].revents != 0) return false;
    return fds[0].revents != 0;
  }
}

}  // namespace

std::optional<std::string> ReadHiddenLine(int in_fd, int out_fd, std::string_view prompt,
                                          std::size_t max_size, TSocketHandle wake) {
  const EchoOff echo_off(in_fd);
  if (!echo_off.active()) return std::nullopt;
  WriteAll(out_fd, prompt.data(), prompt.size());

  std::string line;
  line.reserve(max_size + 1);
  bool ended = false;
  for (;;) {
    if (!InputOrWake(in_fd, wake)) {
      ended = true;
      break;
    }
    char c = 0;
    const ssize_t n = ::read(in_fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ended = true;
      break;
    }
    if (c == '\n') break;
    if (line.size() < max_size + 1) line.push_back(c);
  }
  // The typed line end was not shown either.
  WriteAll(out_fd, "\n", 1);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (ended) {
    WipeString(line);
    return std::nullopt;
  }
  return line;
}

}  // namespace zelkora::cli
