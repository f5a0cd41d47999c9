#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "cli/cli_platform.h"

namespace zelkora::cli {

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

void PrepareStandardOutputs() {
  std::signal(SIGPIPE, SIG_IGN);
}

bool IsTerminal(int fd) {
  return ::isatty(fd) == 1;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace zelkora::cli
