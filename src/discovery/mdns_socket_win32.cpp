/*
 * Keeps one IPv4 UDP socket on the multicast DNS port through Winsock. Open starts the library,
 * binds the port and joins the group on the given interfaces; after that, Send puts a message out
 * through one chosen interface and Receive waits for a single datagram. handle_, started_ and
 * joined_ carry the state between calls, and Close returns them to their empty values. Open runs
 * Close first and again on its failing exits after start-up, so a failed Open leaves nothing held.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>

#include "discovery/mdns_socket.h"

namespace zelkora::discovery {
namespace {

SOCKET Handle(std::intptr_t handle) {
  return static_cast<SOCKET>(handle);
}

// TIpv4 holds the octets in written order, which is already network byte order, so they are copied
// without htonl.
in_addr InAddr(const TIpv4& address) {
  in_addr out{};
  std::memcpy(&out, address.data(), address.size());
  return out;
}

// Must run straight after the failing call, since a later Winsock call may replace the thread's
// last error. That is why Open builds its error text before it calls Close.
std::string Reason() {
  const int code = ::WSAGetLastError();
  wchar_t* text = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and writes its address
  // through the cast pointer, so LocalFree has to release it below.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string out;
  if (length > 0 && text != nullptr) {
    // The first call only measures. length leaves out the terminator, so the UTF-8 result gets no
    // stray NUL at its end.
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0,
                                           nullptr, nullptr);
    out.resize(static_cast<std::size_t>(size));
    ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), size, nullptr,
                          nullptr);
  }
  if (text != nullptr) ::LocalFree(text);
  // System messages usually end in a full stop and a line break, which would spoil a text placed
  // inside a longer message.
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == '.'))
    out.pop_back();
  return out.empty() ? "error " + std::to_string(code) : out;
}

}  // namespace

TMdnsSocket::~TMdnsSocket() {
  Close();
}

// Can be called repeatedly: handle_ and started_ each guard their own release. The socket is
// closed before WSACleanup, which balances the one successful WSAStartup.
void TMdnsSocket::Close() {
  if (handle_ != -1) ::closesocket(Handle(handle_));
  handle_ = -1;
  joined_.clear();
  if (started_) ::WSACleanup();
  started_ = false;
}

bool TMdnsSocket::Open(const std::vector<TNetInterface>& interfaces, std::string& error) {
  Close();
  WSADATA data{};
  // WSAStartup returns its error directly and WSAGetLastError cannot be relied on when it fails,
  // so this message is fixed instead of using Reason.
  if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) {
    error = "the system's socket library cannot be started";
    return false;
  }
  started_ = true;
  // The no-inherit flag keeps child processes from holding the socket, and with it the port, after
  // this process closes it.
  const SOCKET socket =
      ::WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (socket == INVALID_SOCKET) {
    error = "cannot open a UDP socket: " + Reason();
    Close();
    return false;
  }
  handle_ = static_cast<std::intptr_t>(socket);
  // Shared with Windows' own responder and with every other browser on this machine.
  const BOOL yes = TRUE;
  ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&yes), sizeof yes);
  const DWORD ttl = 255;
  const DWORD loop = 1;
  ::setsockopt(socket, IPPROTO_IP, IP_MULTICAST_TTL, reinterpret_cast<const char*>(&ttl),
               sizeof ttl);
  ::setsockopt(socket, IPPROTO_IP, IP_MULTICAST_LOOP, reinterpret_cast<const char*>(&loop),
               sizeof loop);

  // SO_REUSEADDR has to be set before this bind; set afterwards, it would not let the port be
  // shared.
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(kMdnsPort);
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  if (::bind(socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    error = "cannot use UDP port 5353: " + Reason();
    Close();
    return false;
  }
  // One successful join is enough. If the second of three interfaces fails, joined_ holds the
  // first and third and Open succeeds; the first failure's text is used only when no join worked.
  std::string join_error;
  for (const TNetInterface& via : interfaces) {
    ip_mreq membership{};
    membership.imr_multiaddr = InAddr(kMdnsGroup);
    membership.imr_interface = InAddr(via.address);
    if (::setsockopt(socket, IPPROTO_IP, IP_ADD_MEMBERSHIP,
                     reinterpret_cast<const char*>(&membership), sizeof membership) == 0) {
      joined_.push_back(via);
    } else if (join_error.empty()) {
      join_error = "cannot join 224.0.0.251 on " + via.name + ": " + Reason();
    }
  }
  if (joined_.empty()) {
    error = interfaces.empty() ? "no network interface to use" : join_error;
    Close();
    return false;
  }
  return true;
}

// The outgoing interface is a setting of the socket, not of the datagram, so it is chosen again
// before each send.
bool TMdnsSocket::Send(std::span<const std::uint8_t> message, const TNetInterface& via) {
  if (handle_ == -1) return false;
  const in_addr out_of = InAddr(via.address);
  if (::setsockopt(Handle(handle_), IPPROTO_IP, IP_MULTICAST_IF,
                   reinterpret_cast<const char*>(&out_of), sizeof out_of) != 0) {
    return false;
  }
  sockaddr_in group{};
  group.sin_family = AF_INET;
  group.sin_port = htons(kMdnsPort);
  group.sin_addr = InAddr(kMdnsGroup);
  const int sent = ::sendto(Handle(handle_), reinterpret_cast<const char*>(message.data()),
                            static_cast<int>(message.size()), 0,
                            reinterpret_cast<const sockaddr*>(&group), sizeof group);
  // A failed sendto gives -1, which equals no message size, so this one comparison covers errors
  // too.
  return sent == static_cast<int>(message.size());
}

std::optional<TDatagram> TMdnsSocket::Receive(int timeout_ms) {
  if (handle_ == -1) return std::nullopt;
  const SOCKET socket = Handle(handle_);
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(socket, &readable);
  // select takes seconds and microseconds: 1500 ms becomes {1, 500000}. Zero polls without
  // waiting.
  timeval wait{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
  if (::select(0, &readable, nullptr, nullptr, &wait) <= 0) return std::nullopt;

  TDatagram datagram;
  datagram.bytes.resize(9000);  // the largest message multicast DNS allows
  sockaddr_in from{};
  int from_size = sizeof from;
  const int received = ::recvfrom(socket, reinterpret_cast<char*>(datagram.bytes.data()),
                                  static_cast<int>(datagram.bytes.size()), 0,
                                  reinterpret_cast<sockaddr*>(&from), &from_size);
  // A cut datagram (WSAEMSGSIZE) would be read as a whole message: it is dropped instead.
  if (received < 0) return std::nullopt;
  // Cuts the buffer to what arrived. An empty datagram is still returned, with no bytes, and so
  // differs from a time-out.
  datagram.bytes.resize(static_cast<std::size_t>(received));
  std::memcpy(datagram.source.data(), &from.sin_addr, datagram.source.size());
  datagram.source_port = ntohs(from.sin_port);
  return datagram;
}

}  // namespace zelkora::discovery
