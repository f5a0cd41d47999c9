#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include "child_process.h"

extern char** environ;

namespace zelkora::cli::testing {

namespace {

// Owns one descriptor and closes it on destruction, so an exception thrown during the setup leaks
// none; -1 means empty.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { Close(); }
  int get() const { return fd_; }
  void Reset(int fd) {
    Close();
    fd_ = fd;
  }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

void MakePipe(Fd& read_end, Fd& write_end) {
  int fds[2];
  // Close-on-exec keeps the original ends out of the child, which would otherwise hold them open
  // beside the copies made for it.
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  read_end.Reset(fds[0]);
  write_end.Reset(fds[1]);
}

// A pseudo terminal, so that the child's isatty holds; raw: no line end is rewritten.
void MakeTerminal(Fd& master, Fd& slave, bool raw) {
  master.Reset(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (master.get() < 0 || ::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0) {
    throw std::runtime_error("no pseudo terminal");
  }
  const char* name = ::ptsname(master.get());
  if (name == nullptr) throw std::runtime_error("no pseudo terminal name");
  slave.Reset(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (slave.get() < 0) throw std::runtime_error("cannot open the pseudo terminal");
  if (!raw) return;
  termios mode{};
  ::tcgetattr(slave.get(), &mode);
  ::cfmakeraw(&mode);
  ::tcsetattr(slave.get(), TCSANOW, &mode);
}

// An entry without "=" is a name as a whole, because substr takes npos as the rest.
std::string NameOf(const std::string& entry) {
  return entry.substr(0, entry.find('='));
}

// The inherited environment with the test's changes.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& changes) {
  std::vector<std::string> entries;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    bool changed = false;
    for (const std::string& c : changes)
      changed = changed || NameOf(c) == NameOf(entry);
    if (!changed) entries.push_back(entry);
  }
  // With the changes "A=1" and "B", the inherited A and B are already gone, and only "A=1" is
  // added.
  for (const std::string& c : changes) {
    if (c.find('=') != std::string::npos) entries.push_back(c);
  }
  return entries;
}

// Reads what is there; false at the end (a terminal whose last writer closed gives EIO).
bool Drain(int fd, std::string& into) {
  char buffer[65536];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n > 0) {
    into.append(buffer, static_cast<std::size_t>(n));
    return true;
  }
  // An interrupted or not yet ready read is no end; the caller polls again.
  return n < 0 && (errno == EINTR || errno == EAGAIN);
}

}  // namespace

ChildResult RunChild(const std::vector<std::string>& argv, const ChildOptions& options) {
  Fd out_read, out_write, err_read, err_write;
  MakePipe(out_read, out_write);
  const bool terminal_input = options.error_output == ErrorOutput::TerminalWithInput;
  if (options.error_output != ErrorOutput::Pipe) {
    MakeTerminal(err_read, err_write, !terminal_input);
  } else {
    MakePipe(err_read, err_write);
  }
  if (options.stdout_reader_gone) out_read.Close();

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (terminal_input) {
    posix_spawn_file_actions_adddup2(&actions, err_write.get(), 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&actions, out_write.get(), 1);
  posix_spawn_file_actions_adddup2(&actions, err_write.get(), 2);

  std::vector<char*> args;
  for (const std::string& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> environment = ChildEnvironment(options.environment);
  std::vector<char*> env;
  for (std::string& e : environment)
    env.push_back(e.data());
  env.push_back(nullptr);

  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start " + argv[0]);
  out_write.Close();
  err_write.Close();

  ChildResult result;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(options.limit_ms);
  bool out_open = out_read.get() >= 0;
  bool err_open = true;
  bool typed = options.keys.empty();
  bool signalled = options.signal_number == 0;
  while (out_open || err_open) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      ::kill(pid, SIGKILL);
      result.killed_at_limit = true;
      break;
    }
    pollfd fds[2] = {{out_open ? out_read.get() : -1, POLLIN, 0},
                     {err_open ? err_read.get() : -1, POLLIN, 0}};
    constexpr long kLookMs = 10;
    const long wait_ms = !signalled && options.signal_once ? std::min<long>(left.count(), kLookMs)
                                                           : static_cast<long>(left.count());
    if (::poll(fds, 2, static_cast<int>(wait_ms)) < 0 && errno != EINTR) break;
    if (out_open && fds[0].revents != 0) out_open = Drain(out_read.get(), result.out);
    if (err_open && fds[1].revents != 0) err_open = Drain(err_read.get(), result.err);
    if (!signalled &&
        (options.signal_once ? options.signal_once()
                             : result.out.find(options.signal_when) != std::string::npos ||
                                   result.err.find(options.signal_when) != std::string::npos)) {
      signalled = ::kill(pid, options.signal_number) == 0;
    }
    if (!typed && err_open && result.err.find(options.prompt) != std::string::npos) {
      typed = ::write(err_read.get(), options.keys.data(), options.keys.size()) ==
              static_cast<ssize_t>(options.keys.size());
    }
  }

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // The master side reads the mode that the child left on its terminal.
  termios mode{};
  result.terminal_echoes =
      terminal_input && ::tcgetattr(err_read.get(), &mode) == 0 && (mode.c_lflag & ECHO) != 0;
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

}  // namespace zelkora::cli::testing
