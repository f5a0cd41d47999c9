#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "cli/interrupt.h"

namespace zelkora::cli {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM};
constexpr char kInterrupted = 'i';
constexpr char kStop = 's';

// The handler may only do what is safe in a signal: one write to the pipe's other end.
volatile sig_atomic_t g_wake_fd = -1;

void OnSignal(int) {
  const int saved = errno;
  const char byte = kInterrupted;
  if (g_wake_fd >= 0) {
    const ssize_t n = ::write(g_wake_fd, &byte, 1);
    (void)n;  // a full pipe has the cancel already
  }
  errno = saved;
}

}  // namespace

struct InterruptCancels::Impl {
  int pipe_fds[2] = {-1, -1};
  struct sigaction previous[std::size(kSignals)]{};
  std::thread watcher;
};

InterruptCancels::InterruptCancels(TCancelToken& token) : impl_(std::make_unique<Impl>()) {
  Impl& d = *impl_;
  if (::pipe2(d.pipe_fds, O_CLOEXEC) != 0) return;  // then a signal ends the program as before
  ::fcntl(d.pipe_fds[1], F_SETFL, O_NONBLOCK);      // a full pipe drops a repeated signal
  const int read_fd = d.pipe_fds[0];
  d.watcher = std::thread([read_fd, &token] {
    for (;;) {
      char byte = 0;
      const ssize_t n = ::read(read_fd, &byte, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || byte == kStop) return;
      token.Cancel("interrupted");
    }
  });
  g_wake_fd = d.pipe_fds[1];
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < std::size(kSignals); ++i)
    ::sigaction(kSignals[i], &action, &d.previous[i]);
}

InterruptCancels::~InterruptCancels() {
  Impl& d = *impl_;
  if (d.pipe_fds[0] < 0) return;
  for (std::size_t i = 0; i < std::size(kSignals); ++i)
    ::sigaction(kSignals[i], &d.previous[i], nullptr);
  const char stop = kStop;
  while (::write(d.pipe_fds[1], &stop, 1) < 0 && errno == EINTR) {
  }
  if (d.watcher.joinable()) d.watcher.join();
  g_wake_fd = -1;
  ::close(d.pipe_fds[1]);
  ::close(d.pipe_fds[0]);
}

}  // namespace zelkora::cli
