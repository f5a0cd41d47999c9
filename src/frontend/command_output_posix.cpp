/*
 * Runs a program with posix_spawn and collects what it writes to a pipe. CommandOutput first wires
 * up the child's descriptors, then reads until end of file, then polls for the child's exit. One
 * deadline covers both the reading and the waiting; a child that overruns it is killed and reaped,
 * and whatever it wrote is dropped.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "frontend/command_output.h"

extern char** environ;

namespace zelkora {

namespace {

constexpr std::size_t kMaxOutput = 64 * 1024;

// Owns the spawn actions. They are destroyed only if their init succeeded, and copying is barred
// because two owners would destroy them twice.
class FileActions {
 public:
  FileActions() { ok_ = ::posix_spawn_file_actions_init(&actions_) == 0; }
  ~FileActions() {
    if (ok_) ::posix_spawn_file_actions_destroy(&actions_);
  }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  bool ok() const { return ok_; }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
  bool ok_ = false;
};

}  // namespace

std::optional<std::string> CommandOutput(const std::vector<std::string>& argv, int timeout_ms) {
  if (argv.empty() || argv[0].empty() || argv[0][0] != '/') return {};
  if (::access(argv[0].c_str(), X_OK) != 0) return {};

  int pipe_ends[2];
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return {};
  FileActions actions;
  // The pipe is close-on-exec, but the duplicate made as descriptor 1 is not, so the child keeps
  // that one end and no other.
  const bool prepared =
      actions.ok() &&
      ::posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0) == 0 &&
      ::posix_spawn_file_actions_adddup2(actions.get(), pipe_ends[1], 1) == 0 &&
      ::posix_spawn_file_actions_addopen(actions.get(), 2, "/dev/null", O_WRONLY, 0) == 0;
  std::vector<char*> args;
  for (const std::string& arg : argv)
    args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t child = -1;
  const bool started = prepared && ::posix_spawn(&child, argv[0].c_str(), actions.get(), nullptr,
                                                 args.data(), environ) == 0;
  ::close(pipe_ends[1]);
  // The parent's write end is closed by now; while it stayed open, read() could not report end of
  // file after the child was done.
  if (!started) {
    ::close(pipe_ends[0]);
    return {};
  }

  std::string output;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  const auto left = [deadline] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                 std::chrono::steady_clock::now())
        .count();
  };
  bool in_time = true;
  for (;;) {
    if (left() <= 0) {
      in_time = false;
      break;
    }
    pollfd wait_for{pipe_ends[0], POLLIN, 0};
    const int ready = ::poll(&wait_for, 1, static_cast<int>(left()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      in_time = false;
      break;
    }
    char buffer[4096];
    const ssize_t got = ::read(pipe_ends[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // the program closed its output
    const std::size_t room = kMaxOutput - output.size();
    // Past the limit the rest is still read but dropped, so the child does not stall on a full
    // pipe. With 65000 bytes held, room is 536, and a read of 4096 adds just 536.
    output.append(buffer, std::min(static_cast<std::size_t>(got), room));
  }
  ::close(pipe_ends[0]);

  // A program that closed its output may still take its time to end.
  int status = 0;
  while (in_time) {
    const pid_t ended = ::waitpid(child, &status, WNOHANG);
    if (ended == child) break;
    if (ended < 0 && errno != EINTR) return {};
    // Checked after waitpid, so a child that has already ended counts even at the deadline.
    if (left() <= 0) in_time = false;
    if (in_time) ::usleep(5000);
  }
  if (!in_time) {
    // A child that ended meanwhile is a zombie until waited for: its id is still its own.
    ::kill(child, SIGKILL);
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return {};
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return output;
}

}  // namespace zelkora
