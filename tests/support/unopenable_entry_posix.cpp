// A bound local socket leaves an entry in its folder that open() refuses to everyone.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <utility>

#include "support/unopenable_entry.h"

namespace zelkora::testing {

UnopenableEntry::UnopenableEntry(std::string path) : path_(std::move(path)) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path_.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long");
  std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("cannot create a local socket");
  const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  // The entry stays after the socket is closed.
  ::close(fd);
  if (bound != 0) throw std::runtime_error("cannot bind a local socket to " + path_);
}

UnopenableEntry::~UnopenableEntry() {
  ::unlink(path_.c_str());
}

}  // namespace zelkora::testing
