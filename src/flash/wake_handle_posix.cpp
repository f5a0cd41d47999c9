// The wake handle on POSIX systems: a pipe. A wait polls its read end, which is never read, so
// one byte keeps it readable for good.

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "flash/net_platform.h"

namespace zelkora::net {

bool OpenWake(WakeHandle& out) {
  out = WakeHandle{};
  int ends[2];
  if (::pipe(ends) != 0) return false;
  for (const int fd : ends)
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  // A signal handler writes here: it must never block, however often it is signalled.
  ::fcntl(ends[1], F_SETFL, ::fcntl(ends[1], F_GETFL) | O_NONBLOCK);
  out.wait = static_cast<TSocketHandle>(ends[0]);
  out.signal = static_cast<TSocketHandle>(ends[1]);
  return true;
}

void SignalWake(TSocketHandle signal) {
  if (signal == kInvalidSocket) return;
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(static_cast<int>(signal), &byte, 1);
  errno = saved;
}

void CloseWake(const WakeHandle& wake) {
  if (wake.wait != kInvalidSocket) ::close(static_cast<int>(wake.wait));
  if (wake.signal != kInvalidSocket) ::close(static_cast<int>(wake.signal));
}

}  // namespace zelkora::net
