// The operating-system seam on POSIX systems: BSD sockets, with their errors renumbered into
// the Windows socket numbering that the trace and the error texts use, the interface list,
// and a pipe as the wake handle.

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#if defined(__linux__)
#include <linux/sockios.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "net/net_platform.h"
#include "net/net_sockaddr.h"
#include "net/socket_error_text.h"

namespace zelkora::net {
namespace {

#if defined(MSG_NOSIGNAL)
// Without this a send to a peer that has closed raises SIGPIPE, which ends the process by default.
// With it the call fails with EPIPE, and the table turns that into 10054.
constexpr int kSendFlags = MSG_NOSIGNAL;
#else
constexpr int kSendFlags = 0;  // SO_NOSIGPIPE is set on every socket instead
#endif

// Says which numbering a native value belongs to. An errno and a getaddrinfo result can share a
// number on some systems, so a bare number is ambiguous.
enum class Source { Errno, Resolver };

// One row of the renumbering. Several native values may share a code, and the order of such rows
// matters: ErrnoOf takes the first one when it goes back from code to errno.
struct CodeMapping {
  Source source;
  int native;
  std::int32_t code;
};

// errno values and resolver results in one table. Codes not listed here come out as
// 20000 + errno or 21000 + |resolver result|: outside the known texts, so the fallback text
// shows the number.
const CodeMapping kCodeMappings[] = {
    {Source::Errno, EINTR, 10004},
    {Source::Errno, EBADF, 10009},
    {Source::Errno, EACCES, 10013},
    {Source::Errno, EPERM, 10013},
    {Source::Errno, EFAULT, 10014},
    {Source::Errno, EINVAL, 10022},
    {Source::Errno, EMFILE, 10024},
    {Source::Errno, ENFILE, 10024},
    {Source::Errno, EWOULDBLOCK, 10035},
    {Source::Errno, EAGAIN, 10035},
    {Source::Errno, EINPROGRESS, 10036},
    {Source::Errno, EALREADY, 10037},
    {Source::Errno, ENOTSOCK, 10038},
    {Source::Errno, EDESTADDRREQ, 10039},
    {Source::Errno, EMSGSIZE, 10040},
    {Source::Errno, EPROTOTYPE, 10041},
    {Source::Errno, ENOPROTOOPT, 10042},
    {Source::Errno, EPROTONOSUPPORT, 10043},
    {Source::Errno, ESOCKTNOSUPPORT, 10044},
    {Source::Errno, EOPNOTSUPP, 10045},
    {Source::Errno, ENOTSUP, 10045},
    {Source::Errno, EPFNOSUPPORT, 10046},
    {Source::Errno, EAFNOSUPPORT, 10047},
    {Source::Errno, EADDRINUSE, 10048},
    {Source::Errno, EADDRNOTAVAIL, 10049},
    {Source::Errno, ENETDOWN, 10050},
    {Source::Errno, ENETUNREACH, 10051},
    {Source::Errno, ENETRESET, 10052},
    {Source::Errno, ECONNABORTED, 10053},
    {Source::Errno, ECONNRESET, 10054},
    {Source::Errno, EPIPE, 10054},
    {Source::Errno, ENOBUFS, 10055},
    {Source::Errno, ENOMEM, 10055},
    {Source::Errno, EISCONN, 10056},
    {Source::Errno, ENOTCONN, 10057},
    {Source::Errno, ESHUTDOWN, 10058},
    {Source::Errno, ETOOMANYREFS, 10059},
    {Source::Errno, ETIMEDOUT, 10060},
    {Source::Errno, ECONNREFUSED, 10061},
    {Source::Errno, ELOOP, 10062},
    {Source::Errno, ENAMETOOLONG, 10063},
    {Source::Errno, EHOSTDOWN, 10064},
    {Source::Errno, EHOSTUNREACH, 10065},
    {Source::Errno, ENOTEMPTY, 10066},
#if defined(EPROCLIM)
    {Source::Errno, EPROCLIM, 10067},
#endif
    {Source::Errno, EUSERS, 10068},
    {Source::Errno, EDQUOT, 10069},
    {Source::Errno, ESTALE, 10070},
    {Source::Errno, EREMOTE, 10071},
    {Source::Resolver, EAI_NONAME, 11001},
#if defined(EAI_NODATA) && EAI_NODATA != EAI_NONAME
    {Source::Resolver, EAI_NODATA, 11001},
#endif
#if defined(EAI_ADDRFAMILY)
    {Source::Resolver, EAI_ADDRFAMILY, 11004},
#endif
    {Source::Resolver, EAI_AGAIN, 11002},
    {Source::Resolver, EAI_FAIL, 11003},
    {Source::Resolver, EAI_FAMILY, 10047},
    {Source::Resolver, EAI_SOCKTYPE, 10044},
    {Source::Resolver, EAI_SERVICE, 10109},
    {Source::Resolver, EAI_BADFLAGS, 10022},
    {Source::Resolver, EAI_MEMORY, 10055},
};

// Scans the table from the top and stops at the first match, so EAGAIN and EWOULDBLOCK may be the
// same number without harm. An unlisted errno 200 gives 20200; an unlisted resolver result -12
// gives 21012, the sign being dropped because systems differ in it.
std::int32_t Translate(Source source, int native) {
  for (const auto& mapping : kCodeMappings) {
    if (mapping.source == source && mapping.native == native) return mapping.code;
  }
  return source == Source::Errno ? 20000 + native : 21000 + std::abs(native);
}

// The errno of this thread's last failure, for its text in the system's words.
thread_local int last_failure = 0;

// Keeps the native number before renumbering it, because the code alone loses detail: EACCES and
// EPERM both become 10013. SystemErrorText gets the detail back through last_failure.
std::int32_t ErrnoCode(int native) {
  last_failure = native;
  return Translate(Source::Errno, native);
}

// Call it directly after the failed system call, before another call can overwrite errno.
std::int32_t LastErrno() {
  return ErrnoCode(errno);
}

// The errno behind a code: this thread's last failure when that gave the code, else the first
// one the table renumbers into it.
int ErrnoOf(std::int32_t code) {
  // After a send that failed with EPIPE, code 10054 leads back to EPIPE here; the table alone
  // would give ECONNRESET, which is listed first.
  if (last_failure != 0 && Translate(Source::Errno, last_failure) == code) return last_failure;
  // Undoes the fallback of Translate: 20200 gives errno 200. Resolver fallbacks start at 21000 and
  // stay outside this range.
  if (code > 20000 && code < 21000) return code - 20000;
  for (const auto& mapping : kCodeMappings) {
    if (mapping.source == Source::Errno && mapping.code == code) return mapping.native;
  }
  // No errno stands behind the code, as with 11001 from the resolver; SystemErrorText then takes
  // its text from SocketErrorText.
  return 0;
}

// A blocking call that runs into its SO_SNDTIMEO/SO_RCVTIMEO reports "would block"; for the
// caller that is a time-out, as the Windows socket library reports it.
std::int32_t LastErrnoOfBlockingCall() {
  // EINPROGRESS belongs here because a blocking connect whose send time-out runs out reports that
  // value on Linux. On a non-blocking socket the same values mean something else, so the calls
  // that do not wait use LastErrno.
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINPROGRESS) return kSocketTimedOut;
  return LastErrno();
}

// EAI_SYSTEM carries no cause of its own: the real one is in errno, so it is renumbered as an
// errno value.
std::int32_t ResolverError(int result) {
  return result == EAI_SYSTEM ? LastErrno() : Translate(Source::Resolver, result);
}

int Fd(TSocketHandle handle) {
  return static_cast<int>(handle);
}

// Close-on-exec: a program started from this process does not inherit the descriptor, which would
// otherwise keep the connection or the port in use after it is closed here.
void KeepFromChildren(int fd) {
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// Reads the flags first and changes O_NONBLOCK alone, so that other status flags on the descriptor
// survive.
std::int32_t SetBlocking(int fd, bool blocking) {
  const int flags = ::fcntl(fd, F_GETFL, 0);
  // A failed read gives -1, which must not be written back as flags; the short circuit skips the
  // second call.
  if (flags < 0 ||
      ::fcntl(fd, F_SETFL, blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK)) != 0) {
    return LastErrno();
  }
  return 0;
}

}  // namespace

// Stands between two unnamed namespaces because net_sockaddr.h declares it for use beyond this
// file, while it needs the helpers above and serves the functions below.
std::int32_t SetOption(TSocketHandle handle, int level, int name, const void* value,
                       socklen_t size) {
  return ::setsockopt(Fd(handle), level, name, value, size) == 0 ? 0 : LastErrno();
}

namespace {

// An option whose failure leaves the socket usable.
void SetFlag(int fd, int level, int name, int value) {
  ::setsockopt(fd, level, name, &value, sizeof value);
}

// Does its work on systems that have the socket option and is empty elsewhere, where kSendFlags
// covers the sends. OpenSocket and Accept both call it, so that connections made and connections
// taken behave alike.
void NoSignalOnSend([[maybe_unused]] int fd) {
#if defined(SO_NOSIGPIPE)
  SetFlag(fd, SOL_SOCKET, SO_NOSIGPIPE, 1);
#endif
}

TIpv4 Ipv4Of(const sockaddr* address) {
  TIpv4 bytes{};
  if (address != nullptr && address->sa_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(address);
    std::memcpy(bytes.data(), &in->sin_addr, bytes.size());
  }
  return bytes;
}

int SockType(SocketKind kind) {
  return kind == SocketKind::Stream ? SOCK_STREAM : SOCK_DGRAM;
}

// The common body of LocalAddress and PeerAddress; query is getsockname or getpeername, which take
// the same arguments.
template <typename Query>
std::int32_t AddressOf(TSocketHandle handle, NetAddress& out, Query query) {
  sockaddr_storage storage{};
  // Goes in as the room available and comes back as the size of the address, so it must be set
  // before the call.
  socklen_t length = sizeof storage;
  if (query(Fd(handle), reinterpret_cast<sockaddr*>(&storage), &length) != 0) {
    out = NetAddress{};
    return LastErrno();
  }
  // The call worked but gave a family that NetAddress cannot hold; the number is the one used for
  // EAFNOSUPPORT.
  return FromSockaddr(reinterpret_cast<sockaddr*>(&storage), out) ? 0 : 10047;
}

}  // namespace

// Empty text means success: BSD sockets need no start, so there is nothing for Cleanup to undo
// either.
std::string StartupFailure() {
  return {};
}
void Cleanup() {}

// Best called on the thread that saw the failure, since last_failure is kept per thread. Another
// thread still gets a text, but for the first errno the table lists under the code.
std::string SystemErrorText(std::int32_t code) {
  if (code == 0) return {};
  const int native = ErrnoOf(code);
  return native != 0 ? std::generic_category().message(native) : SocketErrorText(code);
}

// Asks getaddrinfo up to twice, picks one address from the answer and returns it with port 0. IPv4
// wins over IPv6 wherever it stands in the list. On failure out is left blank.
std::int32_t ResolveHost(const std::string& host, SocketKind kind, bool passive, NetAddress& out) {
  out = NetAddress{};
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SockType(kind);
  hints.ai_flags = AI_NUMERICHOST | (passive ? AI_PASSIVE : 0);
  addrinfo* found = nullptr;
  // A literal is taken as it is written; only a name goes to the resolver.
  int result = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
  // This result means that the text is no numeric address. Other failures, such as lack of memory,
  // are returned without a second try.
  if (result == EAI_NONAME) {
    // Clears this one flag and keeps AI_PASSIVE, so that both calls ask for the same use of the
    // address.
    hints.ai_flags &= ~AI_NUMERICHOST;
    result = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
  }
  if (result != 0) return ResolverError(result);
  const addrinfo* chosen = nullptr;
  // For a list of IPv6, IPv6, IPv4 the first entry is held as a fallback, then the third replaces
  // it and ends the search.
  for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_family == AF_INET) {
      chosen = entry;
      break;
    }
    if (entry->ai_family == AF_INET6 && chosen == nullptr) chosen = entry;
  }
  // The conversion has to come before the list is freed, because chosen points into it.
  const bool converted = chosen != nullptr && FromSockaddr(chosen->ai_addr, out);
  ::freeaddrinfo(found);
  if (!converted) return 11004;
  out.port = 0;
  return 0;
}

// Gets the port by resolving the service without a host and reading the port from the first
// address. A decimal string is accepted as well as a name. On failure port keeps the value the
// caller gave it.
bool LookupService(const std::string& name, SocketKind kind, std::uint16_t& port) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SockType(kind);
  hints.ai_flags = AI_PASSIVE;  // no host: only the service database is asked
  addrinfo* found = nullptr;
  if (::getaddrinfo(nullptr, name.c_str(), &hints, &found) != 0) return false;
  NetAddress address;
  const bool ok = found != nullptr && FromSockaddr(found->ai_addr, address);
  ::freeaddrinfo(found);
  if (ok) port = address.port;
  return ok;
}

// Gives the caller a blocking socket that it must close with CloseSocket; on failure out stays
// kInvalidSocket.
std::int32_t OpenSocket(bool ipv6, SocketKind kind, TSocketHandle& out) {
  out = kInvalidSocket;
  int type = SockType(kind);
#if defined(SOCK_CLOEXEC)
  // Sets close-on-exec as the socket is made. With a separate fcntl, another thread could start a
  // program between the two calls and pass the socket on.
  type |= SOCK_CLOEXEC;
#endif
  const int fd = ::socket(ipv6 ? AF_INET6 : AF_INET, type, 0);
  if (fd < 0) return LastErrno();
  // Covers systems without the creation flag; where the flag exists this sets the same thing
  // again.
  KeepFromChildren(fd);
  NoSignalOnSend(fd);
  if (ipv6) {
    // IPv6 sockets reach IPv4 devices too, by their mapped addresses (::ffff:a.b.c.d).
    SetFlag(fd, IPPROTO_IPV6, IPV6_V6ONLY, 0);
  }
  out = static_cast<TSocketHandle>(fd);
  return 0;
}

// The handle comes by value, so the caller must drop its own copy: the system may give the same
// number to the next descriptor opened, and a second close would hit that one.
void CloseSocket(TSocketHandle handle) {
  if (handle != kInvalidSocket) ::close(Fd(handle));
}

// The address option has to be set before bind, which is where the system checks whether the port
// may be used.
std::int32_t Bind(TSocketHandle handle, SocketKind kind, const NetAddress& address) {
#if defined(__linux__)
  // Lets a listener reuse a port whose earlier connections still wait out TIME_WAIT; Linux
  // still refuses a port on which another socket listens.
  if (kind == SocketKind::Stream) SetFlag(Fd(handle), SOL_SOCKET, SO_REUSEADDR, 1);
#else
  (void)kind;
#endif
  sockaddr_storage storage;
  // ToSockaddr clears the storage itself and returns the size of the IPv4 or IPv6 structure, which
  // is what the system expects rather than the size of sockaddr_storage.
  const socklen_t length = ToSockaddr(address, storage);
  if (::bind(Fd(handle), reinterpret_cast<sockaddr*>(&storage), length) != 0) return LastErrno();
  return 0;
}

std::int32_t Listen(TSocketHandle handle) {
  return ::listen(Fd(handle), SOMAXCONN) == 0 ? 0 : LastErrno();
}

// Meant for a blocking socket, where the send time-out of SetTimeouts bounds the wait on Linux. On
// a non-blocking one a connect under way would come out as a time-out; StartConnect and
// WaitConnected serve that case.
std::int32_t Connect(TSocketHandle handle, const NetAddress& address) {
  sockaddr_storage storage;
  const socklen_t length = ToSockaddr(address, storage);
  if (::connect(Fd(handle), reinterpret_cast<sockaddr*>(&storage), length) != 0) {
    return LastErrnoOfBlockingCall();
  }
  return 0;
}

// Waits for the next connection and gives its socket to the caller, who must close it. A receive
// time-out set on the listener ends the wait with kSocketTimedOut.
std::int32_t Accept(TSocketHandle handle, TSocketHandle& out) {
  out = kInvalidSocket;
  int fd;
  // A signal that interrupts the wait is no failure of the listener, so the call is repeated.
  do {
#if defined(__linux__)
    // As in OpenSocket, the flag is set together with the descriptor; the new socket does not take
    // it over from the listener.
    fd = ::accept4(Fd(handle), nullptr, nullptr, SOCK_CLOEXEC);
#else
    fd = ::accept(Fd(handle), nullptr, nullptr);
#endif
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return LastErrnoOfBlockingCall();
  KeepFromChildren(fd);
  NoSignalOnSend(fd);
  out = static_cast<TSocketHandle>(fd);
  return 0;
}

// First half of a connect that the caller can watch. The socket stays non-blocking afterwards,
// also on failure, until WaitConnected sees the connect succeed.
std::int32_t StartConnect(TSocketHandle handle, const NetAddress& address) {
  if (const std::int32_t code = SetBlocking(Fd(handle), false); code != 0) return code;
  sockaddr_storage storage;
  const socklen_t length = ToSockaddr(address, storage);
  // EINPROGRESS is the normal answer here. A connect that completes at once also gives 0, and
  // WaitConnected then finds the socket writable straight away.
  if (::connect(Fd(handle), reinterpret_cast<sockaddr*>(&storage), length) != 0 &&
      errno != EINPROGRESS) {
    return LastErrno();
  }
  return 0;
}

// Second half, to be called until done is true. A result of 0 with done false means not yet; with
// done true, 0 means connected and any other code is the reason it failed.
std::int32_t WaitConnected(TSocketHandle handle, int timeout_ms, bool& done) {
  done = false;
  pollfd entry{Fd(handle), POLLOUT, 0};
  const int result = ::poll(&entry, 1, timeout_ms);
  // A signal counts as not yet, so the call can return before timeout_ms has passed; the caller
  // keeps track of the total time.
  if (result == 0 || (result < 0 && errno == EINTR)) return 0;
  done = true;
  if (result < 0) return LastErrno();
  int error = 0;
  socklen_t size = sizeof error;
  // Writable alone does not mean connected, since a refused connect ends the poll too. SO_ERROR
  // tells the two apart, and reading it clears it.
  if (::getsockopt(Fd(handle), SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
  // The number came from the option and not from errno, so it is passed in directly; it still
  // becomes this thread's last failure.
  if (error != 0) return ErrnoCode(error);
  // Later Send and Receive calls rely on a blocking socket, or their time-outs would have no
  // effect.
  return SetBlocking(Fd(handle), true);
}

// May take fewer bytes than asked: with length 1000 and sent 400 the result is still 0, and the
// caller must send the other 600. The length must not be negative, as the cast would turn it into
// a huge size.
std::int32_t Send(TSocketHandle handle, const char* data, int length, int& sent) {
  ssize_t result;
  do {
    result = ::send(Fd(handle), data, static_cast<size_t>(length), kSendFlags);
  } while (result < 0 && errno == EINTR);
  if (result < 0) {
    sent = -1;
    return LastErrnoOfBlockingCall();
  }
  sent = static_cast<int>(result);
  return 0;
}

// On a stream, a result of 0 with received 0 for a non-zero length means that the peer has ended
// its sending; -1 comes with an error code.
std::int32_t Receive(TSocketHandle handle, char* data, int length, int& received) {
  ssize_t result;
  do {
    result = ::recv(Fd(handle), data, static_cast<size_t>(length), 0);
  } while (result < 0 && errno == EINTR);
  if (result < 0) {
    received = -1;
    return LastErrnoOfBlockingCall();
  }
  received = static_cast<int>(result);
  return 0;
}

// MSG_DONTWAIT applies to this one call, so the socket stays blocking for others. An empty buffer
// must remain distinct from a time-out, hence LastErrno.
std::int32_t ReceiveNoWait(TSocketHandle handle, char* data, int length, int& received) {
  ssize_t result;
  do {
    result = ::recv(Fd(handle), data, static_cast<size_t>(length), MSG_DONTWAIT);
  } while (result < 0 && errno == EINTR);
  if (result < 0) {
    received = -1;
    return LastErrno();  // would block: 10035
  }
  received = static_cast<int>(result);
  return 0;
}

// Takes what fits into the send buffer now, which may be part of the data, and leaves the socket's
// blocking mode alone.
std::int32_t SendNoWait(TSocketHandle handle, const char* data, int length, int& sent) {
  ssize_t result;
  do {
    result = ::send(Fd(handle), data, static_cast<size_t>(length), kSendFlags | MSG_DONTWAIT);
  } while (result < 0 && errno == EINTR);
  if (result < 0) {
    sent = -1;
    return LastErrno();  // no room: 10035
  }
  sent = static_cast<int>(result);
  return 0;
}

// A receive time-out takes no data and leaves the stream intact, so the next receive can carry on
// with the same connection.
bool ReceiveTimeoutKeepsConnection() {
  return true;
}

// Ends the sending direction: the peer reads the end of the stream after the data already sent,
// while this side can still receive.
std::int32_t ShutdownSend(TSocketHandle handle) {
  return ::shutdown(Fd(handle), SHUT_WR) == 0 ? 0 : LastErrno();
}

// Call it before Bind, as the sharing options count when the port is claimed. Failures are
// ignored, so a port that cannot be shared shows up in Bind.
void SharePort(TSocketHandle handle) {
  const int fd = Fd(handle);
  SetFlag(fd, SOL_SOCKET, SO_REUSEADDR, 1);
#if defined(SO_REUSEPORT)
  SetFlag(fd, SOL_SOCKET, SO_REUSEPORT, 1);
#endif
#if defined(IP_MULTICAST_ALL)
  // Only the groups this socket joined, on the interfaces it joined them on.
  SetFlag(fd, IPPROTO_IP, IP_MULTICAST_ALL, 0);
#endif
#if defined(IP_PKTINFO)
  // Asks the system to attach the destination address and the arriving interface to incoming
  // datagrams; ReceiveDatagram reads them from the control data.
  SetFlag(fd, IPPROTO_IP, IP_PKTINFO, 1);
#endif
}

std::int32_t SetMulticastLoop(TSocketHandle handle, bool on) {
  const unsigned char value = on ? 1 : 0;  // the one size every system takes
  return SetOption(handle, IPPROTO_IP, IP_MULTICAST_LOOP, &value, sizeof value);
}

// A datagram goes out whole or not at all; one that is too large fails with 10040. A full buffer
// gives 10035, not a time-out.
std::int32_t SendTo(TSocketHandle handle, const char* data, int length, const NetAddress& to,
                    int& sent) {
  sockaddr_storage storage;
  const socklen_t size = ToSockaddr(to, storage);
  ssize_t result;
  do {
    result = ::sendto(Fd(handle), data, static_cast<size_t>(length), kSendFlags,
                      reinterpret_cast<const sockaddr*>(&storage), size);
  } while (result < 0 && errno == EINTR);
  if (result < 0) {
    sent = -1;
    return LastErrno();
  }
  sent = static_cast<int>(result);
  return 0;
}

// Takes one datagram without waiting, along with its sender and, where the system tells, its
// destination and interface. SharePort must have run on the socket for the last two to be filled
// in on systems that offer them.
std::int32_t ReceiveDatagram(TSocketHandle handle, char* data, int length, int& received,
                             DatagramInfo& info) {
  info = DatagramInfo{};
  sockaddr_storage from{};
  iovec part{data, static_cast<size_t>(length)};
  // The control macros lay cmsghdr structures over this buffer, so it needs their alignment.
  alignas(cmsghdr) unsigned char control[256];
  msghdr header{};
  header.msg_name = &from;
  header.msg_namelen = sizeof from;
  header.msg_iov = &part;
  header.msg_iovlen = 1;
  header.msg_control = control;
  header.msg_controllen = sizeof control;
  ssize_t result;
  do {
    result = ::recvmsg(Fd(handle), &header, MSG_DONTWAIT);
  } while (result < 0 && errno == EINTR);
  if (result < 0) {
    received = -1;
    return LastErrno();  // nothing there: 10035
  }
  received = static_cast<int>(result);
  // The datagram was longer than the buffer: received counts the bytes stored, and the rest is
  // lost.
  info.truncated = (header.msg_flags & MSG_TRUNC) != 0;
  FromSockaddr(reinterpret_cast<const sockaddr*>(&from), info.from);
#if defined(IP_PKTINFO)
  for (cmsghdr* item = CMSG_FIRSTHDR(&header); item != nullptr; item = CMSG_NXTHDR(&header, item)) {
    // Other control items may come along and are passed over.
    if (item->cmsg_level != IPPROTO_IP || item->cmsg_type != IP_PKTINFO) continue;
    in_pktinfo arrival{};
    // Copied rather than cast, because the data part of a control item need not be aligned for the
    // structure.
    std::memcpy(&arrival, CMSG_DATA(item), sizeof arrival);
    info.destination_known = true;
    // This is the address from the datagram's header, so for multicast it is the group and not an
    // address of this machine.
    std::memcpy(info.destination.data(), &arrival.ipi_addr, info.destination.size());
    info.interface_index = static_cast<std::uint32_t>(arrival.ipi_ifindex);
  }
#endif
  return 0;
}

// Watches for the end of the connection without reading, so data that has arrived stays for a
// later receive. An interrupted wait returns 0 with gone false and may be early.
std::int32_t WaitPeerGone(TSocketHandle handle, int timeout_ms, bool& gone) {
  gone = false;
#if defined(POLLRDHUP)
  // Also fires when the peer has closed just its sending half, which a plain hang-up event does
  // not show.
  pollfd entry{Fd(handle), POLLRDHUP, 0};
#else
  pollfd entry{Fd(handle), 0, 0};  // a hang-up or an error still ends the wait
#endif
  const int result = ::poll(&entry, 1, timeout_ms);
  if (result < 0) return errno == EINTR ? 0 : LastErrno();
  gone = result > 0;
  return 0;
}

std::int32_t WaitReadableOrWoken(TSocketHandle handle, TSocketHandle wake, int timeout_ms,
                                 bool& ready, bool& woken) {
  ready = false;
  woken = false;
  using Clock = std::chrono::steady_clock;
  // A fixed end time keeps repeated signals from stretching the wait: with 1000 ms and a signal
  // after 300 ms, the next poll gets about 700.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  pollfd entries[2] = {{Fd(handle), POLLIN, 0},
                       {wake == kInvalidSocket ? -1 : Fd(wake), POLLIN, 0}};
  // Without a wake handle the second entry is not handed to poll.
  const nfds_t count = wake == kInvalidSocket ? 1 : 2;
  int remaining = timeout_ms;
  for (;;) {
    const int result = ::poll(entries, count, remaining);
    if (result > 0) {
      // The descriptor is not open. The number is the one for ENOTSOCK, and without this test the
      // closed socket would be reported as ready.
      if (entries[0].revents & POLLNVAL) return 10038;
      // Hang-ups and errors count as ready too: the receive that follows returns at once and tells
      // which it was.
      ready = entries[0].revents != 0;
      woken = count == 2 && entries[1].revents != 0;
      return 0;
    }
    if (result == 0) return 0;
    if (errno != EINTR) return LastErrno();
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // A negative value would make poll wait without limit, so a deadline already passed becomes 0,
    // a last look.
    remaining = left > 0 ? static_cast<int>(left) : 0;
  }
}

// The wake handle is a pipe. A wait polls its read end, which is never read, so one byte keeps
// it readable for good.
bool OpenWake(WakeHandle& out) {
  out = WakeHandle{};
  // pipe puts the read end first and the write end second, which decides the assignment to wait
  // and signal below.
  int ends[2];
  if (::pipe(ends) != 0) return false;
  for (const int fd : ends)
    KeepFromChildren(fd);
  // A signal handler writes here: it must never block, however often it is signalled.
  ::fcntl(ends[1], F_SETFL, ::fcntl(ends[1], F_GETFL) | O_NONBLOCK);
  out.wait = static_cast<TSocketHandle>(ends[0]);
  out.signal = static_cast<TSocketHandle>(ends[1]);
  return true;
}

void SignalWake(TSocketHandle signal) {
  if (signal == kInvalidSocket) return;
  // The handler may interrupt code between a failed call and its look at errno; putting the value
  // back hides the write from that code.
  const int saved = errno;
  const char byte = 1;
  // The result does not matter: if the pipe is full, its read end is readable already.
  [[maybe_unused]] const ssize_t written = ::write(Fd(signal), &byte, 1);
  errno = saved;
}

// The two ends are separate descriptors and both need closing. Nobody may wait on or signal the
// handle by then, since its numbers can be reused.
void CloseWake(const WakeHandle& wake) {
  if (wake.wait != kInvalidSocket) ::close(Fd(wake.wait));
  if (wake.signal != kInvalidSocket) ::close(Fd(wake.signal));
}

// Makes one item for every IPv4 address, so an interface with two addresses appears twice under
// the same index. If the system gives no list, the result is empty.
std::vector<TNetInterface> ListInterfaces() {
  std::vector<TNetInterface> found;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return found;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    // An entry may have no address at all, so the pointer is tested before the family.
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    TNetInterface item;
    item.name = entry->ifa_name;
    item.index = ::if_nametoindex(entry->ifa_name);
    item.address = Ipv4Of(entry->ifa_addr);
    item.netmask = Ipv4Of(entry->ifa_netmask);
    // IFF_UP says that the interface is switched on, IFF_RUNNING that it is operational; a port
    // without a cable typically has just the first.
    item.up = (entry->ifa_flags & IFF_UP) != 0 && (entry->ifa_flags & IFF_RUNNING) != 0;
    item.multicast = (entry->ifa_flags & IFF_MULTICAST) != 0;
    item.loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
    found.push_back(std::move(item));
  }
  ::freeifaddrs(list);
  return found;
}

std::int32_t PendingBytes(TSocketHandle handle, int& count) {
  int pending = 0;
  if (::ioctl(Fd(handle), FIONREAD, &pending) != 0) {
    count = 0;
    return LastErrno();
  }
  count = pending;
  return 0;
}

// Polls once for sending, input and a wake together. On a time-out or a signal all three flags
// stay false with result 0.
std::int32_t WaitSendOrInput(TSocketHandle handle, TSocketHandle wake, bool for_send,
                             int timeout_ms, bool& can_send, bool& has_input, bool& woken) {
  can_send = false;
  has_input = false;
  woken = false;
  // POLLOUT is requested just when there is something to send; a socket with free buffer space
  // would otherwise end every wait at once.
  pollfd entries[2] = {{Fd(handle), static_cast<short>(POLLIN | (for_send ? POLLOUT : 0)), 0},
                       {wake == kInvalidSocket ? -1 : Fd(wake), POLLIN, 0}};
  const int result = ::poll(entries, wake == kInvalidSocket ? 1 : 2, timeout_ms);
  if (result < 0) return errno == EINTR ? 0 : LastErrno();  // the caller waits again
  if (entries[0].revents & POLLNVAL) return 10038;
  // A hang-up or an error is for a receive to tell.
  has_input = (entries[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
  can_send = (entries[0].revents & POLLOUT) != 0;
  // With no wake handle this entry keeps its initial 0, so woken stays false.
  woken = entries[1].revents != 0;
  return 0;
}

// Linux doubles the size to cover its own bookkeeping, so after setting 65536 SendBufferSize may
// read 131072.
std::int32_t SetSendBufferSize(TSocketHandle handle, int bytes) {
  return SetOption(handle, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
}

std::int32_t SendBufferSize(TSocketHandle handle, int& bytes) {
  int value = 0;
  socklen_t size = sizeof value;
  if (::getsockopt(Fd(handle), SOL_SOCKET, SO_SNDBUF, &value, &size) != 0) {
    bytes = 0;
    return LastErrno();
  }
  bytes = value;
  return 0;
}

std::int32_t UnacknowledgedBytes(TSocketHandle handle, std::int64_t written,
                                 std::int64_t& unacknowledged, bool& exact) {
#if defined(__linux__)
  // Written bytes that the peer has not acknowledged, sent or not.
  int queued = 0;
  if (::ioctl(Fd(handle), SIOCOUTQ, &queued) == 0) {
    // Kept within 0 and written: 1000 bytes written with 300 queued gives 300.
    unacknowledged = std::min<std::int64_t>(std::max(queued, 0), written);
    exact = true;
    return 0;
  }
#endif
  exact = false;
  int buffer = 0;
  const std::int32_t code = SendBufferSize(handle, buffer);
  // Without a count from the system the buffer size serves as an estimate: a buffer of 8192 with
  // 500 bytes written gives 500. If reading the size fails this is 0, so the code must be checked
  // first.
  unacknowledged = std::min<std::int64_t>(buffer, written);
  return code;
}

// Enabled with 0 seconds, a close resets the connection and drops unsent data; disabled, the close
// returns at once and the system goes on sending.
std::int32_t SetLinger(TSocketHandle handle, bool enable, int seconds) {
  linger value{};
  value.l_onoff = enable ? 1 : 0;
  value.l_linger = seconds;
  return SetOption(handle, SOL_SOCKET, SO_LINGER, &value, sizeof value);
}

// Sets the same limit for both directions; zero or less means no limit. If the second call fails,
// the send time-out already set stays in force.
std::int32_t SetTimeouts(TSocketHandle handle, int milliseconds) {
  timeval value{};
  if (milliseconds > 0) {
    value.tv_sec = milliseconds / 1000;
    // Microseconds must stay below one million, so whole seconds are split off: 2500 ms becomes 2
    // s and 500000 µs.
    value.tv_usec = static_cast<decltype(value.tv_usec)>((milliseconds % 1000) * 1000);
  }
  if (const std::int32_t code = SetOption(handle, SOL_SOCKET, SO_SNDTIMEO, &value, sizeof value);
      code != 0) {
    return code;
  }
  return SetOption(handle, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value);
}

// IPv6 takes the hop limit as an int, IPv4 gets a single byte, so ttl should lie within 0 to 255.
std::int32_t SetMulticastTtl(TSocketHandle handle, bool ipv6, int ttl) {
  if (ipv6) return SetOption(handle, IPPROTO_IPV6, IPV6_MULTICAST_HOPS, &ttl, sizeof ttl);
  const auto value = static_cast<unsigned char>(ttl);  // the one size every system takes
  return SetOption(handle, IPPROTO_IP, IP_MULTICAST_TTL, &value, sizeof value);
}

// Linux does not report unreachable peers to an unconnected datagram socket unless asked, so no
// option is needed.
std::int32_t IgnoreUnreachablePeers(TSocketHandle) {
  return 0;
}

// After a Bind to port 0 this tells the port that the system chose.
std::int32_t LocalAddress(TSocketHandle handle, NetAddress& out) {
  return AddressOf(handle, out, ::getsockname);
}

// On a socket without a connection this gives 10057 and a blank address.
std::int32_t PeerAddress(TSocketHandle handle, NetAddress& out) {
  return AddressOf(handle, out, ::getpeername);
}

}  // namespace zelkora::net
