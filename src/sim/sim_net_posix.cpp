// Sockets of the simulated device on POSIX systems.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "sim/sim_net.h"

namespace zelkora::sim::net {
namespace {

#ifdef MSG_NOSIGNAL
constexpr int kSendFlags = MSG_NOSIGNAL;  // a closed peer must not kill the process
#else
// On systems without the flag, SIGPIPE is held back per socket instead, where NewSocket can set
// SO_NOSIGPIPE.
constexpr int kSendFlags = 0;
#endif

#ifdef SOCK_CLOEXEC
constexpr int kCloexec = SOCK_CLOEXEC;  // programs started by tests must not inherit sockets
#else
constexpr int kCloexec = 0;
#endif

const sockaddr* Raw(const Address& a) {
  return reinterpret_cast<const sockaddr*>(a.storage.data());
}
sockaddr* Raw(Address& a) {
  return reinterpret_cast<sockaddr*>(a.storage.data());
}
// The family field lies at the same place in sockaddr_in and sockaddr_in6, so it can be read
// before the real type is known. The functions below choose their cast by it.
int Family(const Address& a) {
  return Raw(a)->sa_family;
}

// Protocol 0 lets the system choose UDP for SOCK_DGRAM and TCP for SOCK_STREAM. A failure comes
// back as a negative descriptor with errno still set for LastErrorText.
int NewSocket(int family, int type) {
  const int fd = ::socket(family, type | kCloexec, 0);
#ifdef SO_NOSIGPIPE
  if (fd >= 0) {
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
  }
#endif
  return fd;
}

bool SetBlocking(int fd, bool blocking) {
  // The flags are read first and written back with one bit changed, so other status flags of the
  // descriptor survive.
  const int flags = ::fcntl(fd, F_GETFL, 0);
  if (flags < 0) return false;
  return ::fcntl(fd, F_SETFL, blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK)) == 0;
}

int Fd(const Socket& s) {
  return static_cast<int>(s.Handle());
}

}  // namespace

// errno belongs to the calling thread and the next system call may overwrite it, so this has to
// run right after the call that failed.
std::string LastErrorText() {
  return std::error_code(errno, std::generic_category()).message();
}

bool MakeAddress(const std::string& host, int port, Address* out) {
  *out = Address{};
  // Checked before the cast to 16 bits, which would turn 65536 into port 0 without a word.
  if (port < 0 || port > 65535) return false;
  auto* v4 = reinterpret_cast<sockaddr_in*>(out->storage.data());
  if (::inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    // Ports travel high byte first: 8266 is 0x204A and is stored as the bytes 20 4A on every
    // machine.
    v4->sin_port = htons(static_cast<std::uint16_t>(port));
    out->length = sizeof(sockaddr_in);
    return true;
  }
  *out = Address{};
  // The storage was emptied again above, so nothing the IPv4 attempt may have written shows
  // through in the IPv6 address.
  auto* v6 = reinterpret_cast<sockaddr_in6*>(out->storage.data());
  if (::inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<std::uint16_t>(port));
    out->length = sizeof(sockaddr_in6);
    return true;
  }
  *out = Address{};
  return false;
}

std::string AddressText(const Address& address) {
  // Large enough for either family, and zeroed: an address of neither family gives an empty text.
  char text[INET6_ADDRSTRLEN] = {};
  if (Family(address) == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(address.storage.data());
    ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
  } else if (Family(address) == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address.storage.data());
    ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
  }
  return text;
}

int AddressPort(const Address& address) {
  if (Family(address) == AF_INET)
    return ntohs(reinterpret_cast<const sockaddr_in*>(address.storage.data())->sin_port);
  if (Family(address) == AF_INET6)
    return ntohs(reinterpret_cast<const sockaddr_in6*>(address.storage.data())->sin6_port);
  return 0;
}

// The brackets keep the colons of an IPv6 address apart from the one before the port.
std::string EndpointText(const Address& address) {
  const std::string host = AddressText(address);
  const std::string port = std::to_string(AddressPort(address));
  return Family(address) == AF_INET6 ? "[" + host + "]:" + port : host + ":" + port;
}

void Socket::Close() {
  // Makes a second Close do nothing. The destructor calls Close as well, and by then the system
  // may have given the same descriptor number to another socket.
  if (handle_ == kNone) return;
  ::close(static_cast<int>(handle_));
  handle_ = kNone;
}

// On failure the error text is taken before the return destroys s, because closing the descriptor
// could change errno.
Socket UdpBind(const Address& local, std::string* error) {
  Socket s(NewSocket(Family(local), SOCK_DGRAM));
  if (!s.Valid() || ::bind(Fd(s), Raw(local), static_cast<socklen_t>(local.length)) != 0) {
    *error = LastErrorText();
    return Socket();
  }
  return s;
}

Socket TcpListen(const Address& local, std::string* error) {
  Socket s(NewSocket(Family(local), SOCK_STREAM));
  // SO_REUSEADDR has to be set before bind. It lets a listener take its port again while old
  // connections on it still sit in TIME_WAIT.
  int on = 1;
  if (!s.Valid() || ::setsockopt(Fd(s), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      ::bind(Fd(s), Raw(local), static_cast<socklen_t>(local.length)) != 0 ||
      ::listen(Fd(s), 16) != 0) {
    *error = LastErrorText();
    return Socket();
  }
  return s;
}

bool LocalAddress(const Socket& socket, Address* out) {
  *out = Address{};
  // In: the room there is; out: the size of the address written. After a bind to port 0 this is
  // how the port chosen by the system becomes known.
  socklen_t length = sizeof out->storage;
  if (::getsockname(Fd(socket), Raw(*out), &length) != 0) return false;
  out->length = static_cast<int>(length);
  return true;
}

Wait WaitReadable(const Socket& socket, int timeout_ms) {
  pollfd p{Fd(socket), POLLIN, 0};
  const int n = ::poll(&p, 1, timeout_ms);
  // A signal ends the wait early and is told as Timeout, so Timeout does not prove that timeout_ms
  // has passed.
  if (n < 0) return errno == EINTR ? Wait::Timeout : Wait::Failed;
  if (n == 0) return Wait::Timeout;
  // An error or a hang-up is for the next read to tell.
  return Wait::Ready;
}

bool ReceiveFrom(const Socket& socket, std::string* data, Address* from) {
  // The largest UDP payload over IPv4 is 65507 bytes, so an ordinary datagram fits whole.
  std::vector<char> buffer(65536);
  *from = Address{};
  socklen_t length = sizeof from->storage;
  const ssize_t n = ::recvfrom(Fd(socket), buffer.data(), buffer.size(), 0, Raw(*from), &length);
  // Only a negative count is a failure. Zero is an empty datagram and gives true with empty data,
  // unlike zero from a TCP read.
  if (n < 0) return false;
  from->length = static_cast<int>(length);
  data->assign(buffer.data(), static_cast<std::size_t>(n));
  return true;
}

bool SendTo(const Socket& socket, std::string_view data, const Address& to) {
  const ssize_t n = ::sendto(Fd(socket), data.data(), data.size(), kSendFlags, Raw(to),
                             static_cast<socklen_t>(to.length));
  return n == static_cast<ssize_t>(data.size());
}

// The receive buffer is set before connect because TCP settles its window scaling in the opening
// handshake. The bind comes before connect too, as it fixes the source address the peer will see.
Socket StartConnect(const Address& to, const Address* from, int receive_buffer,
                    std::string* error) {
  Socket s(NewSocket(Family(to), SOCK_STREAM));
  if (!s.Valid() ||
      (receive_buffer > 0 &&
       ::setsockopt(Fd(s), SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer) != 0) ||
      (from && ::bind(Fd(s), Raw(*from), static_cast<socklen_t>(from->length)) != 0) ||
      !SetBlocking(Fd(s), false)) {
    *error = LastErrorText();
    return Socket();
  }
  // A non-blocking connect normally reports EINPROGRESS. Even if it succeeds at once, the socket
  // is still non-blocking, so WaitConnected must follow before Receive or SendAll is used.
  if (::connect(Fd(s), Raw(to), static_cast<socklen_t>(to.length)) != 0 && errno != EINPROGRESS) {
    *error = LastErrorText();
    return Socket();
  }
  return s;
}

Connect WaitConnected(const Socket& socket, int timeout_ms, std::string* error) {
  // POLLOUT comes when the attempt has ended, whether it worked or not; SO_ERROR below tells
  // which.
  pollfd p{Fd(socket), POLLOUT, 0};
  const int n = ::poll(&p, 1, timeout_ms);
  if (n == 0 || (n < 0 && errno == EINTR)) return Connect::Pending;
  if (n < 0) {
    *error = LastErrorText();
    return Connect::Failed;
  }
  int code = 0;
  socklen_t length = sizeof code;
  if (::getsockopt(Fd(socket), SOL_SOCKET, SO_ERROR, &code, &length) != 0) code = errno;
  // The reason lies in code, not in errno: poll and getsockopt themselves succeeded when a connect
  // was refused.
  if (code != 0) {
    *error = std::error_code(code, std::generic_category()).message();
    return Connect::Failed;
  }
  if (!SetBlocking(Fd(socket), true)) {
    *error = LastErrorText();
    return Connect::Failed;
  }
  return Connect::Done;
}

Socket Accept(const Socket& listener, Address* peer) {
  *peer = Address{};
  socklen_t length = sizeof peer->storage;
#if defined(__linux__)
  // An accepted socket does not take over close-on-exec from its listener, so the flag is asked
  // for again here.
  const int fd = ::accept4(Fd(listener), Raw(*peer), &length, SOCK_CLOEXEC);
#else
  const int fd = ::accept(Fd(listener), Raw(*peer), &length);
#endif
  if (fd < 0) return Socket();
  peer->length = static_cast<int>(length);
  return Socket(fd);
}

int Receive(const Socket& socket, char* buffer, int length, std::string* error) {
  for (;;) {
    const ssize_t n = ::recv(Fd(socket), buffer, static_cast<std::size_t>(length), 0);
    // Zero is kPeerClosed. length must therefore be above 0, or an empty read would look like the
    // end of the stream.
    if (n >= 0) return static_cast<int>(n);
    if (errno == EINTR) continue;
    *error = LastErrorText();
    return errno == ECONNRESET ? kPeerReset : kReceiveFailed;
  }
}

// send may take only part of the data: of 1000 bytes it may accept 600, and the next round offers
// the other 400. Empty data succeeds without a call.
bool SendAll(const Socket& socket, std::string_view data, std::string* error) {
  while (!data.empty()) {
    const ssize_t n = ::send(Fd(socket), data.data(), data.size(), kSendFlags);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *error = LastErrorText();
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void ShutdownSend(const Socket& socket) {
  ::shutdown(Fd(socket), SHUT_WR);
}

Wait WaitPeerGone(const Socket& socket, int timeout_ms) {
#ifdef POLLRDHUP
  pollfd p{Fd(socket), POLLRDHUP, 0};
#else
  // With no events asked for, poll still reports errors and hang-ups, so a reset ends the wait
  // while arriving data does not.
  pollfd p{Fd(socket), 0, 0};
#endif
  const int n = ::poll(&p, 1, timeout_ms);
  if (n < 0) return errno == EINTR ? Wait::Timeout : Wait::Failed;
  return n == 0 ? Wait::Timeout : Wait::Ready;
}

// Lingering switched on with a time of 0 makes close drop unsent data and send RST. It has to be
// set before Close, which gives the descriptor away.
void CloseWithReset(Socket& socket) {
  if (!socket.Valid()) return;
  linger l{};
  l.l_onoff = 1;
  l.l_linger = 0;
  ::setsockopt(Fd(socket), SOL_SOCKET, SO_LINGER, &l, sizeof l);
  socket.Close();
}

}  // namespace zelkora::sim::net
