// Sockets of the simulated device on Windows (Winsock 2).
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0601
#endif
#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <string>
#include <vector>

#include "sim/sim_net.h"

#ifndef SIO_UDP_CONNRESET
// Used by UdpBind with WSAIoctl. The guard leaves a definition from the system headers in force
// where there is one.
#define SIO_UDP_CONNRESET _WSAIOW(IOC_VENDOR, 12)
#endif

namespace zelkora::sim::net {
namespace {

// The socket library must be started once before the first socket call of the process.
void EnsureStarted() {
  // Ties WSAStartup and its matching WSACleanup to the life of one object.
  struct Library {
    Library() {
      WSADATA data;
      WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~Library() { WSACleanup(); }
  };
  // A local static is built on the first call only, even when several threads arrive together, and
  // destroyed at normal process exit. Later calls of EnsureStarted cost just a check.
  static Library library;
}

// An Address holds plain bytes; the two Raw overloads give them the type the socket calls expect,
// one for reading and one for calls that fill the address in.
const sockaddr* Raw(const Address& a) {
  return reinterpret_cast<const sockaddr*>(a.storage.data());
}
sockaddr* Raw(Address& a) {
  return reinterpret_cast<sockaddr*>(a.storage.data());
}
int Family(const Address& a) {
  return Raw(a)->sa_family;
}
SOCKET Sock(const Socket& s) {
  return static_cast<SOCKET>(s.Handle());
}

// Turns a Winsock code into the system's message. It takes the code as a parameter because
// WaitConnected gets its code from SO_ERROR, not from the thread's last error.
std::string ErrorText(int code) {
  char* text = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and writes its address into text, hence the
  // cast of a pointer to a pointer. IGNORE_INSERTS leaves placeholders such as %1 alone, since no
  // arguments are given for them.
  const DWORD n = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<char*>(&text), 0, nullptr);
  // A code the system has no message for still gives something to print: 10061 would become
  // "socket error 10061".
  std::string out = n && text ? std::string(text, n) : "socket error " + std::to_string(code);
  // The buffer comes from the system's local heap, so LocalFree has to release it. out already
  // holds its own copy.
  if (text) LocalFree(text);
  // System messages end in a full stop and a line break, which would break the text up when it is
  // put into a line of output: "Refused.\r\n" becomes "Refused".
  while (!out.empty() &&
         (out.back() == '\n' || out.back() == '\r' || out.back() == '.' || out.back() == ' '))
    out.pop_back();
  return out;
}

std::intptr_t NewSocket(int family, int type) {
  EnsureStarted();
  // The flag keeps programs started by this process from inheriting the socket, which would
  // otherwise stay open as long as they run.
  const SOCKET s = ::WSASocketW(family, type, 0, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  return s == INVALID_SOCKET ? Socket::kNone : static_cast<std::intptr_t>(s);
}

bool SetBlocking(SOCKET s, bool blocking) {
  // FIONBIO takes the opposite sense of the parameter: 1 means non-blocking.
  u_long mode = blocking ? 0 : 1;
  return ::ioctlsocket(s, FIONBIO, &mode) == 0;
}

// select() rather than WSAPoll: older systems' WSAPoll misses failed connects.
int Select(SOCKET s, bool write, int timeout_ms, bool* failed) {
  // select overwrites its sets with the sockets that are ready, so they are built anew on each
  // call.
  fd_set wanted;
  fd_set errors;
  FD_ZERO(&wanted);
  FD_ZERO(&errors);
  FD_SET(s, &wanted);
  FD_SET(s, &errors);
  // select takes seconds and microseconds apart: 1500 ms becomes 1 s and 500000 us.
  timeval tv{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
  // Winsock ignores the first argument. The socket is in two sets and may be counted twice, so
  // callers only ask whether the result is negative, zero or positive. A failed connect shows up
  // in the error set, not in the write set.
  const int n = ::select(0, write ? nullptr : &wanted, write ? &wanted : nullptr, &errors, &tv);
  *failed = n > 0 && FD_ISSET(s, &errors);
  return n;
}

}  // namespace

std::string LastErrorText() {
  // Winsock keeps its own last error for each thread and does not use errno.
  return ErrorText(WSAGetLastError());
}

bool MakeAddress(const std::string& host, int port, Address* out) {
  // An address is usually made before the first socket, so this may be the first call that needs
  // Winsock.
  EnsureStarted();
  *out = Address{};
  // Without this check the cast to u_short would wrap, 65536 becoming port 0.
  if (port < 0 || port > 65535) return false;
  auto* v4 = reinterpret_cast<sockaddr_in*>(out->storage.data());
  if (::inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(static_cast<u_short>(port));
    out->length = sizeof(sockaddr_in);
    return true;
  }
  *out = Address{};
  // Starts from an emptied storage again, because the IPv4 attempt shares the same bytes.
  auto* v6 = reinterpret_cast<sockaddr_in6*>(out->storage.data());
  if (::inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<u_short>(port));
    out->length = sizeof(sockaddr_in6);
    return true;
  }
  *out = Address{};
  return false;
}

std::string AddressText(const Address& address) {
  // Stays empty when the address is of neither family.
  char text[INET6_ADDRSTRLEN] = {};
  if (Family(address) == AF_INET) {
    auto* v4 = reinterpret_cast<const sockaddr_in*>(address.storage.data());
    ::inet_ntop(AF_INET, const_cast<in_addr*>(&v4->sin_addr), text, sizeof text);
  } else if (Family(address) == AF_INET6) {
    auto* v6 = reinterpret_cast<const sockaddr_in6*>(address.storage.data());
    ::inet_ntop(AF_INET6, const_cast<in6_addr*>(&v6->sin6_addr), text, sizeof text);
  }
  return text;
}

int AddressPort(const Address& address) {
  if (Family(address) == AF_INET)
    return ntohs(reinterpret_cast<const sockaddr_in*>(address.storage.data())->sin_port);
  if (Family(address) == AF_INET6)
    return ntohs(reinterpret_cast<const sockaddr_in6*>(address.storage.data())->sin6_port);
  // No port is known for an address of another family; 0 stands for that.
  return 0;
}

std::string EndpointText(const Address& address) {
  const std::string host = AddressText(address);
  const std::string port = std::to_string(AddressPort(address));
  return Family(address) == AF_INET6 ? "[" + host + "]:" + port : host + ":" + port;
}

void Socket::Close() {
  // Lets Close be called again, by the destructor at the latest, without closing a handle value
  // that Windows may have given out anew.
  if (handle_ == kNone) return;
  ::closesocket(static_cast<SOCKET>(handle_));
  handle_ = kNone;
}

Socket UdpBind(const Address& local, std::string* error) {
  Socket s(NewSocket(Family(local), SOCK_DGRAM));
  // The order counts: s is tested before bind uses it, and the error text is taken before s goes,
  // because closesocket could replace the last error.
  if (!s.Valid() || ::bind(Sock(s), Raw(local), local.length) != 0) {
    *error = LastErrorText();
    return Socket();
  }
  // Otherwise an unreachable earlier peer makes the next receive fail.
  BOOL report = FALSE;
  // Nothing comes back through it, but a WSAIoctl call without an overlapped structure requires
  // the pointer.
  DWORD returned = 0;
  ::WSAIoctl(Sock(s), SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &returned, nullptr,
             nullptr);
  return s;
}

// SO_REUSEADDR is left out here on purpose of its meaning: on Windows it would let the socket
// share a port that another one is already using.
Socket TcpListen(const Address& local, std::string* error) {
  Socket s(NewSocket(Family(local), SOCK_STREAM));
  if (!s.Valid() || ::bind(Sock(s), Raw(local), local.length) != 0 || ::listen(Sock(s), 16) != 0) {
    *error = LastErrorText();
    return Socket();
  }
  return s;
}

bool LocalAddress(const Socket& socket, Address* out) {
  *out = Address{};
  // Must hold the room available before the call; getsockname replaces it with the size of the
  // address.
  int length = sizeof out->storage;
  if (::getsockname(Sock(socket), Raw(*out), &length) != 0) return false;
  out->length = length;
  return true;
}

Wait WaitReadable(const Socket& socket, int timeout_ms) {
  bool failed = false;
  // failed is not looked at. A socket in the error set makes the count positive and so gives
  // Ready, and the next read tells the reason.
  const int n = Select(Sock(socket), false, timeout_ms, &failed);
  if (n < 0) return Wait::Failed;
  return n == 0 ? Wait::Timeout : Wait::Ready;
}

bool ReceiveFrom(const Socket& socket, std::string* data, Address* from) {
  std::vector<char> buffer(65536);
  *from = Address{};
  int length = sizeof from->storage;
  int n = ::recvfrom(Sock(socket), buffer.data(), static_cast<int>(buffer.size()), 0, Raw(*from),
                     &length);
  // A datagram longer than the buffer is an error to Winsock, though the buffer has been filled.
  // Taking the full size as the count keeps the first 64 KiB; the rest of the datagram is lost.
  if (n < 0 && WSAGetLastError() == WSAEMSGSIZE) n = static_cast<int>(buffer.size());
  if (n < 0) return false;
  from->length = length;
  data->assign(buffer.data(), static_cast<std::size_t>(n));
  return true;
}

bool SendTo(const Socket& socket, std::string_view data, const Address& to) {
  const int n =
      ::sendto(Sock(socket), data.data(), static_cast<int>(data.size()), 0, Raw(to), to.length);
  return n == static_cast<int>(data.size());
}

// The receive buffer and the source address have to be in place before connect sends its first
// packet. The socket is made non-blocking last, so that connect returns at once.
Socket StartConnect(const Address& to, const Address* from, int receive_buffer,
                    std::string* error) {
  Socket s(NewSocket(Family(to), SOCK_STREAM));
  if (!s.Valid() ||
      (receive_buffer > 0 &&
       ::setsockopt(Sock(s), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&receive_buffer),
                    sizeof receive_buffer) != 0) ||
      (from && ::bind(Sock(s), Raw(*from), from->length) != 0) || !SetBlocking(Sock(s), false)) {
    *error = LastErrorText();
    return Socket();
  }
  // WSAEWOULDBLOCK is the normal answer of a non-blocking connect under way. WaitConnected finds
  // out how it ended.
  if (::connect(Sock(s), Raw(to), to.length) != 0 && WSAGetLastError() != WSAEWOULDBLOCK) {
    *error = LastErrorText();
    return Socket();
  }
  return s;
}

Connect WaitConnected(const Socket& socket, int timeout_ms, std::string* error) {
  bool failed = false;
  const int n = Select(Sock(socket), true, timeout_ms, &failed);
  // The socket is left as it is, so the caller may wait again.
  if (n == 0) return Connect::Pending;
  if (n < 0) {
    *error = LastErrorText();
    return Connect::Failed;
  }
  int code = 0;
  int length = sizeof code;
  if (::getsockopt(Sock(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&code), &length) !=
      0)
    code = WSAGetLastError();
  // select has reported a failed connect but the socket names no reason. A refusal is reported
  // then, so that the failure is not taken for a connection.
  if (code == 0 && failed) code = WSAECONNREFUSED;
  if (code != 0) {
    *error = ErrorText(code);
    return Connect::Failed;
  }
  // StartConnect made the socket non-blocking; Receive and SendAll count on calls that block.
  if (!SetBlocking(Sock(socket), true)) {
    *error = LastErrorText();
    return Connect::Failed;
  }
  return Connect::Done;
}

Socket Accept(const Socket& listener, Address* peer) {
  *peer = Address{};
  // Holds the room on entry and the real size afterwards, which becomes the length of the peer's
  // address.
  int length = sizeof peer->storage;
  const SOCKET s = ::accept(Sock(listener), Raw(*peer), &length);
  if (s == INVALID_SOCKET) return Socket();
  peer->length = length;
  return Socket(static_cast<std::intptr_t>(s));
}

int Receive(const Socket& socket, char* buffer, int length, std::string* error) {
  const int n = ::recv(Sock(socket), buffer, length, 0);
  // Zero is kPeerClosed, so length must be above 0 for the result to be clear.
  if (n >= 0) return n;
  // Kept in a variable because it is needed twice, and the calls inside ErrorText may change the
  // thread's last error.
  const int code = WSAGetLastError();
  *error = ErrorText(code);
  // Windows may report a broken connection as aborted by its own side; callers see both codes as a
  // reset.
  return code == WSAECONNRESET || code == WSAECONNABORTED ? kPeerReset : kReceiveFailed;
}

// Goes on until the whole view is sent, since one send may take only its first part. On failure
// some of the data may already be on its way.
bool SendAll(const Socket& socket, std::string_view data, std::string* error) {
  while (!data.empty()) {
    const int n = ::send(Sock(socket), data.data(), static_cast<int>(data.size()), 0);
    if (n <= 0) {
      *error = LastErrorText();
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void ShutdownSend(const Socket& socket) {
  ::shutdown(Sock(socket), SD_SEND);
}

Wait WaitPeerGone(const Socket& socket, int timeout_ms) {
  // Winsock tells a close or a reset only to a read; this only waits (the error set stays
  // empty for a connected socket).
  fd_set errors;
  // select needs at least one set with a socket in it, and the error set is the one that arriving
  // data does not touch. Select above is no help here, as it also waits for reading or writing.
  FD_ZERO(&errors);
  FD_SET(Sock(socket), &errors);
  timeval tv{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
  const int n = ::select(0, nullptr, nullptr, &errors, &tv);
  if (n < 0) return Wait::Failed;
  return n == 0 ? Wait::Timeout : Wait::Ready;
}

void CloseWithReset(Socket& socket) {
  if (!socket.Valid()) return;
  // On with a time of 0 means an abortive close: closesocket discards what is unsent and the peer
  // gets RST.
  linger l{};
  l.l_onoff = 1;
  l.l_linger = 0;
  ::setsockopt(Sock(socket), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof l);
  socket.Close();
}

}  // namespace zelkora::sim::net
