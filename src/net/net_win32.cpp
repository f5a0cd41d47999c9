// The operating-system seam on Windows: Winsock 2.2, the adapter list, and a datagram socket
// as the wake handle. Winsock's error numbers are the trace's own, so every result is
// WSAGetLastError() (or getaddrinfo's result) as the system gives it.

#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0601
#endif
// Winsock 2 before windows.h, which would otherwise bring in the old socket header.
#include <winsock2.h>
#include <ws2tcpip.h>
// After the socket headers, which it needs.
#include <iphlpapi.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "net/net_platform.h"
#include "net/net_sockaddr.h"
#include "net/socket_error_text.h"
#include "net/utf16_win32.h"

#ifndef WSA_FLAG_NO_HANDLE_INHERIT
#define WSA_FLAG_NO_HANDLE_INHERIT 0x80
#endif
#ifndef SIO_UDP_CONNRESET
#define SIO_UDP_CONNRESET _WSAIOW(IOC_VENDOR, 12)
#endif
#ifndef SIO_TCP_INFO
#define SIO_TCP_INFO _WSAIORW(IOC_VENDOR, 39)
#endif

namespace zelkora::net {
namespace {

// The library is started once however many callers ask; the last Cleanup stops it.
std::mutex library_mutex;
int library_users = 0;

SOCKET Sock(TSocketHandle handle) {
  return static_cast<SOCKET>(handle);
}

std::int32_t LastError() {
  return ::WSAGetLastError();
}

int SockType(SocketKind kind) {
  return kind == SocketKind::Stream ? SOCK_STREAM : SOCK_DGRAM;
}

int Protocol(SocketKind kind) {
  return kind == SocketKind::Stream ? IPPROTO_TCP : IPPROTO_UDP;
}

template <typename Query>
std::int32_t AddressOf(TSocketHandle handle, NetAddress& out, Query query) {
  sockaddr_storage storage{};
  int length = sizeof storage;
  if (query(Sock(handle), reinterpret_cast<sockaddr*>(&storage), &length) != 0) {
    out = NetAddress{};
    return LastError();
  }
  return FromSockaddr(reinterpret_cast<sockaddr*>(&storage), out) ? 0 : WSAEAFNOSUPPORT;
}

// The time-out set with SetTimeouts (0 when none or it cannot be read).
DWORD OptionTimeout(SOCKET socket, int option) {
  DWORD value = 0;
  int length = sizeof value;
  if (::getsockopt(socket, SOL_SOCKET, option, reinterpret_cast<char*>(&value), &length) != 0) {
    return 0;
  }
  return value;
}

// select() waits that give up after timeout_ms; a negative time waits without limit.
int SelectOne(SOCKET socket, bool for_write, int timeout_ms, bool& failed_out) {
  fd_set readable;
  fd_set writable;
  fd_set failed;
  FD_ZERO(&readable);
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  if (for_write) {
    FD_SET(socket, &writable);
    FD_SET(socket, &failed);  // a refused non-blocking connect shows here
  } else {
    FD_SET(socket, &readable);
  }
  timeval limit{};
  limit.tv_sec = timeout_ms / 1000;
  limit.tv_usec = (timeout_ms % 1000) * 1000;
  const int result = ::select(0, &readable, &writable, &failed, timeout_ms < 0 ? nullptr : &limit);
  failed_out = result > 0 && FD_ISSET(socket, &failed);
  return result;
}

std::int32_t SetBlocking(SOCKET socket, bool blocking) {
  u_long non_blocking = blocking ? 0 : 1;
  return ::ioctlsocket(socket, FIONBIO, &non_blocking) == 0 ? 0 : LastError();
}

// The outcome of a non-blocking connect that select() saw end; failed: it showed in the error
// set.
std::int32_t ConnectOutcome(SOCKET socket, bool failed) {
  if (!failed) return 0;
  int error = 0;
  int size = sizeof error;
  ::getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size);
  return error != 0 ? error : WSAECONNREFUSED;
}

// Windows applies the send time-out to no connect: it is bounded here by waiting on a
// non-blocking connect, as the POSIX systems bound it themselves.
std::int32_t ConnectWithin(SOCKET socket, const sockaddr* address, int length, DWORD timeout_ms) {
  if (const std::int32_t code = SetBlocking(socket, false); code != 0) return code;
  std::int32_t code = 0;
  if (::connect(socket, address, length) != 0) {
    code = LastError();
    if (code == WSAEWOULDBLOCK) {
      bool failed = false;
      const int ready = SelectOne(socket, /*for_write=*/true, static_cast<int>(timeout_ms), failed);
      code = ready < 0 ? LastError() : ready == 0 ? WSAETIMEDOUT : ConnectOutcome(socket, failed);
    }
  }
  const std::int32_t restored = SetBlocking(socket, true);
  return code != 0 ? code : restored;
}

TIpv4 MaskOf(unsigned prefix_length) {
  TIpv4 mask{};
  for (std::size_t i = 0; i < mask.size(); ++i) {
    const unsigned before = 8 * static_cast<unsigned>(i);  // prefix bits in the bytes before
    const unsigned bits = prefix_length <= before ? 0 : std::min(prefix_length - before, 8u);
    mask[i] = static_cast<std::uint8_t>(0xFF00u >> bits);
  }
  return mask;
}

}  // namespace

std::int32_t SetOption(TSocketHandle handle, int level, int name, const void* value, int size) {
  return ::setsockopt(Sock(handle), level, name, static_cast<const char*>(value), size) == 0
             ? 0
             : LastError();
}

namespace {

// Overlapped like socket() makes them; not handed to programs started from here.
SOCKET NewSocket(int family, SocketKind kind) {
  SOCKET socket = ::WSASocketW(family, SockType(kind), Protocol(kind), nullptr, 0,
                               WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (socket == INVALID_SOCKET && LastError() == WSAEINVAL) {
    // Systems that predate the flag.
    socket = ::WSASocketW(family, SockType(kind), Protocol(kind), nullptr, 0, WSA_FLAG_OVERLAPPED);
    if (socket != INVALID_SOCKET) {
      ::SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0);
    }
  }
  return socket;
}

// The answer to SIO_TCP_INFO in its version 0, laid out as Windows 10 from 1703 gives it; the
// headers declare it only for builds that require that system.
struct TcpInfoV0 {
  int state;
  ULONG mss;
  ULONG64 connection_time_ms;
  BOOLEAN timestamps_enabled;
  ULONG rtt_us;
  ULONG min_rtt_us;
  ULONG bytes_in_flight;  // sent, not yet acknowledged
  ULONG cwnd;
  ULONG snd_wnd;
  ULONG rcv_wnd;
  ULONG rcv_buf;
  ULONG64 bytes_out;  // sent in all
  ULONG64 bytes_in;
  ULONG bytes_reordered;
  ULONG bytes_retrans;
  ULONG fast_retrans;
  ULONG dup_acks_in;
  ULONG timeout_episodes;
  UCHAR syn_retrans;
};

// Bytes the peer has acknowledged, where the system tells (Windows 10 from 1703).
bool AcknowledgedByPeer(SOCKET socket, std::int64_t& acknowledged) {
  DWORD version = 0;
  TcpInfoV0 info{};
  DWORD returned = 0;
  if (::WSAIoctl(socket, SIO_TCP_INFO, &version, sizeof version, &info, sizeof info, &returned,
                 nullptr, nullptr) != 0 ||
      returned < sizeof info) {
    return false;
  }
  acknowledged = static_cast<std::int64_t>(info.bytes_out) - info.bytes_in_flight;
  return true;
}

}  // namespace

std::string StartupFailure() {
  std::lock_guard<std::mutex> lock(library_mutex);
  if (library_users > 0) {
    ++library_users;
    return {};
  }
  WSADATA data;
  // WSAStartup gives its error as its result; WSAGetLastError needs a started library.
  const int code = ::WSAStartup(MAKEWORD(2, 2), &data);
  if (code != 0) {
    return "The Windows socket library could not be started: " + SocketErrorText(code);
  }
  if (LOBYTE(data.wVersion) != 2 || HIBYTE(data.wVersion) != 2) {
    ::WSACleanup();
    return "The Windows socket library does not offer version 2.2";
  }
  ++library_users;
  return {};
}

void Cleanup() {
  std::lock_guard<std::mutex> lock(library_mutex);
  if (library_users == 0 || --library_users > 0) return;
  ::WSACleanup();
}

std::string SystemErrorText(std::int32_t code) {
  if (code == 0) return {};
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string out = length > 0 && text != nullptr ? Utf8(std::wstring_view(text, length)) : "";
  if (text != nullptr) ::LocalFree(text);
  while (!out.empty() &&
         (out.back() == '\n' || out.back() == '\r' || out.back() == '.' || out.back() == ' '))
    out.pop_back();
  return out.empty() ? SocketErrorText(code) : out;
}

std::int32_t ResolveHost(const std::string& host, SocketKind kind, bool passive, NetAddress& out) {
  out = NetAddress{};
  ADDRINFOW hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SockType(kind);
  hints.ai_protocol = Protocol(kind);
  hints.ai_flags = AI_NUMERICHOST | (passive ? AI_PASSIVE : 0);
  // Host names are UTF-8; the wide call takes names outside ASCII as they are.
  const std::wstring wide_host = Utf16(host);
  ADDRINFOW* found = nullptr;
  // A literal is taken as it is written; only a name goes to the resolver.
  int result = ::GetAddrInfoW(wide_host.c_str(), nullptr, &hints, &found);
  if (result == EAI_NONAME) {
    hints.ai_flags &= ~AI_NUMERICHOST;
    result = ::GetAddrInfoW(wide_host.c_str(), nullptr, &hints, &found);
  }
  if (result != 0) return result;
  const ADDRINFOW* chosen = nullptr;
  for (const ADDRINFOW* entry = found; entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_family == AF_INET) {
      chosen = entry;
      break;
    }
    if (entry->ai_family == AF_INET6 && chosen == nullptr) chosen = entry;
  }
  const bool converted = chosen != nullptr && FromSockaddr(chosen->ai_addr, out);
  ::FreeAddrInfoW(found);
  if (!converted) return WSANO_DATA;
  out.port = 0;
  return 0;
}

bool LookupService(const std::string& name, SocketKind kind, std::uint16_t& port) {
  ADDRINFOW hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SockType(kind);
  hints.ai_protocol = Protocol(kind);
  hints.ai_flags = AI_PASSIVE;  // no host: only the service database is asked
  const std::wstring wide_name = Utf16(name);
  ADDRINFOW* found = nullptr;
  if (::GetAddrInfoW(nullptr, wide_name.c_str(), &hints, &found) != 0) return false;
  NetAddress address;
  const bool ok = found != nullptr && FromSockaddr(found->ai_addr, address);
  ::FreeAddrInfoW(found);
  if (ok) port = address.port;
  return ok;
}

std::int32_t OpenSocket(bool ipv6, SocketKind kind, TSocketHandle& out) {
  out = kInvalidSocket;
  const SOCKET socket = NewSocket(ipv6 ? AF_INET6 : AF_INET, kind);
  if (socket == INVALID_SOCKET) return LastError();
  if (ipv6) {
    // IPv6 sockets reach IPv4 devices too, by their mapped addresses (::ffff:a.b.c.d); Windows
    // makes them IPv6-only unless told otherwise.
    DWORD off = 0;
    ::setsockopt(socket, IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char*>(&off),
                 sizeof off);
  }
  out = static_cast<TSocketHandle>(socket);
  return 0;
}

void CloseSocket(TSocketHandle handle) {
  if (handle != kInvalidSocket) ::closesocket(Sock(handle));
}

std::int32_t Bind(TSocketHandle handle, SocketKind, const NetAddress& address) {
  // No SO_REUSEADDR: on Windows it would let this socket share a port another one listens on.
  sockaddr_storage storage;
  const int length = ToSockaddr(address, storage);
  if (::bind(Sock(handle), reinterpret_cast<sockaddr*>(&storage), length) != 0) return LastError();
  return 0;
}

std::int32_t Listen(TSocketHandle handle) {
  return ::listen(Sock(handle), SOMAXCONN) == 0 ? 0 : LastError();
}

std::int32_t Connect(TSocketHandle handle, const NetAddress& address) {
  sockaddr_storage storage;
  const int length = ToSockaddr(address, storage);
  const auto* raw = reinterpret_cast<const sockaddr*>(&storage);
  const SOCKET socket = Sock(handle);
  int type = 0;
  int size = sizeof type;
  ::getsockopt(socket, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &size);
  const DWORD timeout_ms = type == SOCK_STREAM ? OptionTimeout(socket, SO_SNDTIMEO) : 0;
  if (timeout_ms > 0) return ConnectWithin(socket, raw, length, timeout_ms);
  return ::connect(socket, raw, length) == 0 ? 0 : LastError();
}

std::int32_t Accept(TSocketHandle handle, TSocketHandle& out) {
  out = kInvalidSocket;
  const SOCKET listener = Sock(handle);
  // accept() on Windows ignores the receive time-out: it is waited out here first.
  if (const DWORD timeout_ms = OptionTimeout(listener, SO_RCVTIMEO); timeout_ms > 0) {
    bool failed = false;
    const int ready =
        SelectOne(listener, /*for_write=*/false, static_cast<int>(timeout_ms), failed);
    if (ready < 0) return LastError();
    if (ready == 0) return WSAETIMEDOUT;
  }
  const SOCKET accepted = ::accept(listener, nullptr, nullptr);
  if (accepted == INVALID_SOCKET) return LastError();
  ::SetHandleInformation(reinterpret_cast<HANDLE>(accepted), HANDLE_FLAG_INHERIT, 0);
  out = static_cast<TSocketHandle>(accepted);
  return 0;
}

std::int32_t StartConnect(TSocketHandle handle, const NetAddress& address) {
  const SOCKET socket = Sock(handle);
  if (const std::int32_t code = SetBlocking(socket, false); code != 0) return code;
  sockaddr_storage storage;
  const int length = ToSockaddr(address, storage);
  if (::connect(socket, reinterpret_cast<const sockaddr*>(&storage), length) != 0 &&
      LastError() != WSAEWOULDBLOCK) {
    return LastError();
  }
  return 0;
}

std::int32_t WaitConnected(TSocketHandle handle, int timeout_ms, bool& done) {
  done = false;
  const SOCKET socket = Sock(handle);
  bool failed = false;
  const int ready = SelectOne(socket, /*for_write=*/true, timeout_ms, failed);
  if (ready == 0) return 0;
  done = true;
  if (ready < 0) return LastError();
  const std::int32_t code = ConnectOutcome(socket, failed);
  return code != 0 ? code : SetBlocking(socket, true);
}

std::int32_t Send(TSocketHandle handle, const char* data, int length, int& sent) {
  const int result = ::send(Sock(handle), data, length, 0);
  if (result == SOCKET_ERROR) {
    sent = -1;
    return LastError();
  }
  sent = result;
  return 0;
}

std::int32_t Receive(TSocketHandle handle, char* data, int length, int& received) {
  const int result = ::recv(Sock(handle), data, length, 0);
  if (result == SOCKET_ERROR) {
    received = -1;
    return LastError();
  }
  received = result;
  return 0;
}

std::int32_t ReceiveNoWait(TSocketHandle handle, char* data, int length, int& received) {
  bool ready = false;
  if (const std::int32_t code = WaitReadable(handle, 0, ready); code != 0) return code;
  if (!ready) {
    received = -1;
    return 10035;
  }
  return Receive(handle, data, length, received);
}

// Windows has no per-call flag for it: the socket does not block for this one call.
std::int32_t SendNoWait(TSocketHandle handle, const char* data, int length, int& sent) {
  const SOCKET socket = Sock(handle);
  if (const std::int32_t code = SetBlocking(socket, false); code != 0) return code;
  const int result = ::send(socket, data, length, 0);
  const std::int32_t code = result == SOCKET_ERROR ? LastError() : 0;
  const std::int32_t restored = SetBlocking(socket, true);
  sent = result == SOCKET_ERROR ? -1 : result;
  return code != 0 ? code : restored;
}

// A receive that timed out leaves a Windows socket in an undefined state: waits go through
// select() instead.
bool ReceiveTimeoutKeepsConnection() {
  return false;
}

std::int32_t ShutdownSend(TSocketHandle handle) {
  return ::shutdown(Sock(handle), SD_SEND) == 0 ? 0 : LastError();
}

void SharePort(TSocketHandle handle) {
  const BOOL yes = TRUE;
  SetOption(handle, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

std::int32_t SetMulticastLoop(TSocketHandle handle, bool on) {
  const DWORD value = on ? 1 : 0;
  return SetOption(handle, IPPROTO_IP, IP_MULTICAST_LOOP, &value, sizeof value);
}

std::int32_t SendTo(TSocketHandle handle, const char* data, int length, const NetAddress& to,
                    int& sent) {
  sockaddr_storage storage;
  const int size = ToSockaddr(to, storage);
  const int result =
      ::sendto(Sock(handle), data, length, 0, reinterpret_cast<const sockaddr*>(&storage), size);
  if (result == SOCKET_ERROR) {
    sent = -1;
    return LastError();
  }
  sent = result;
  return 0;
}

// Windows tells neither the destination nor the interface without an extension function: the
// info says so.
std::int32_t ReceiveDatagram(TSocketHandle handle, char* data, int length, int& received,
                             DatagramInfo& info) {
  info = DatagramInfo{};
  received = -1;
  bool ready = false;
  if (const std::int32_t code = WaitReadable(handle, 0, ready); code != 0) return code;
  if (!ready) return WSAEWOULDBLOCK;
  sockaddr_storage from{};
  int from_size = sizeof from;
  const int result =
      ::recvfrom(Sock(handle), data, length, 0, reinterpret_cast<sockaddr*>(&from), &from_size);
  if (result == SOCKET_ERROR) {
    const std::int32_t code = LastError();
    if (code != WSAEMSGSIZE) return code;
    info.truncated = true;  // the buffer holds the first part
    received = length;
  } else {
    received = result;
  }
  FromSockaddr(reinterpret_cast<const sockaddr*>(&from), info.from);
  return 0;
}

// Winsock tells a close or a reset only to a read; this only waits (the error set stays empty
// for a connected socket).
std::int32_t WaitPeerGone(TSocketHandle handle, int timeout_ms, bool& gone) {
  gone = false;
  fd_set errors;
  FD_ZERO(&errors);
  FD_SET(Sock(handle), &errors);
  timeval limit{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
  const int result = ::select(0, nullptr, nullptr, &errors, &limit);
  if (result < 0) return LastError();
  gone = result > 0;
  return 0;
}

std::int32_t WaitReadableOrWoken(TSocketHandle handle, TSocketHandle wake, int timeout_ms,
                                 bool& ready, bool& woken) {
  ready = false;
  woken = false;
  // select() rather than WSAPoll: older systems' WSAPoll misses a refused connection.
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(Sock(handle), &readable);
  if (wake != kInvalidSocket) FD_SET(Sock(wake), &readable);
  const int wait_ms = timeout_ms < 0 ? 0 : timeout_ms;
  timeval limit{};
  limit.tv_sec = wait_ms / 1000;
  limit.tv_usec = (wait_ms % 1000) * 1000;
  const int result = ::select(0, &readable, nullptr, nullptr, &limit);
  if (result < 0) return LastError();
  ready = FD_ISSET(Sock(handle), &readable) != 0;
  woken = wake != kInvalidSocket && FD_ISSET(Sock(wake), &readable) != 0;
  return 0;
}

// The wake handle is a loopback datagram socket connected to itself, so that select() can wait
// on it beside the socket it guards. Its datagram is never read: once signalled it stays
// readable.
bool OpenWake(WakeHandle& out) {
  out = WakeHandle{};
  const SOCKET socket = NewSocket(AF_INET, SocketKind::Datagram);
  if (socket == INVALID_SOCKET) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  auto* raw = reinterpret_cast<sockaddr*>(&address);
  // Bound to a port of the system's choice, then connected to that same port: only its own
  // datagram can arrive.
  if (::bind(socket, raw, length) != 0 || ::getsockname(socket, raw, &length) != 0 ||
      ::connect(socket, raw, length) != 0) {
    ::closesocket(socket);
    return false;
  }
  out.wait = static_cast<TSocketHandle>(socket);
  out.signal = out.wait;
  return true;
}

void SignalWake(TSocketHandle signal) {
  if (signal == kInvalidSocket) return;
  const char byte = 1;
  ::send(Sock(signal), &byte, 1, 0);
}

void CloseWake(const WakeHandle& wake) {
  if (wake.wait != kInvalidSocket) ::closesocket(Sock(wake.wait));
}

std::vector<TNetInterface> ListInterfaces() {
  std::vector<TNetInterface> found;
  const ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
  ULONG size = 16 * 1024;
  std::vector<unsigned char> buffer;
  ULONG result = ERROR_BUFFER_OVERFLOW;
  // The list can grow between the call that tells the size and the one that fills it.
  for (int attempt = 0; attempt < 4 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
    buffer.resize(size);
    result = ::GetAdaptersAddresses(AF_INET, flags, nullptr,
                                    reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
  }
  if (result != NO_ERROR) return found;
  for (const auto* adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.data());
       adapter != nullptr; adapter = adapter->Next) {
    for (const IP_ADAPTER_UNICAST_ADDRESS* unicast = adapter->FirstUnicastAddress;
         unicast != nullptr; unicast = unicast->Next) {
      const sockaddr* address = unicast->Address.lpSockaddr;
      if (address == nullptr || address->sa_family != AF_INET) continue;
      TNetInterface item;
      if (adapter->FriendlyName != nullptr) item.name = Utf8(adapter->FriendlyName);
      item.index = adapter->IfIndex;
      std::memcpy(item.address.data(), &reinterpret_cast<const sockaddr_in*>(address)->sin_addr,
                  item.address.size());
      item.netmask = MaskOf(unicast->OnLinkPrefixLength);
      item.up = adapter->OperStatus == IfOperStatusUp;
      item.multicast = (adapter->Flags & IP_ADAPTER_NO_MULTICAST) == 0;
      item.loopback = adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK;
      found.push_back(std::move(item));
    }
  }
  return found;
}

std::int32_t PendingBytes(TSocketHandle handle, int& count) {
  u_long pending = 0;
  if (::ioctlsocket(Sock(handle), FIONREAD, &pending) != 0) {
    count = 0;
    return LastError();
  }
  count = static_cast<int>(pending);
  return 0;
}

std::int32_t WaitSendOrInput(TSocketHandle handle, TSocketHandle wake, bool for_send,
                             int timeout_ms, bool& can_send, bool& has_input, bool& woken) {
  can_send = false;
  has_input = false;
  woken = false;
  const SOCKET socket = Sock(handle);
  fd_set readable;
  fd_set writable;
  FD_ZERO(&readable);
  FD_ZERO(&writable);
  FD_SET(socket, &readable);
  if (for_send) FD_SET(socket, &writable);
  if (wake != kInvalidSocket) FD_SET(Sock(wake), &readable);
  const int wait_ms = timeout_ms < 0 ? 0 : timeout_ms;
  timeval limit{};
  limit.tv_sec = wait_ms / 1000;
  limit.tv_usec = (wait_ms % 1000) * 1000;
  if (::select(0, &readable, for_send ? &writable : nullptr, nullptr, &limit) < 0) {
    return LastError();
  }
  has_input = FD_ISSET(socket, &readable) != 0;
  can_send = for_send && FD_ISSET(socket, &writable) != 0;
  woken = wake != kInvalidSocket && FD_ISSET(Sock(wake), &readable) != 0;
  return 0;
}

std::int32_t SetSendBufferSize(TSocketHandle handle, int bytes) {
  return SetOption(handle, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
}

std::int32_t SendBufferSize(TSocketHandle handle, int& bytes) {
  int value = 0;
  int size = sizeof value;
  if (::getsockopt(Sock(handle), SOL_SOCKET, SO_SNDBUF, reinterpret_cast<char*>(&value), &size) !=
      0) {
    bytes = 0;
    return LastError();
  }
  bytes = value;
  return 0;
}

std::int32_t UnacknowledgedBytes(TSocketHandle handle, std::int64_t written,
                                 std::int64_t& unacknowledged, bool& exact) {
  std::int64_t acknowledged = 0;
  if (AcknowledgedByPeer(Sock(handle), acknowledged)) {
    unacknowledged = std::clamp<std::int64_t>(written - acknowledged, 0, written);
    exact = true;
    return 0;
  }
  exact = false;
  int buffer = 0;
  const std::int32_t code = SendBufferSize(handle, buffer);
  unacknowledged = std::min<std::int64_t>(buffer, written);
  return code;
}

std::int32_t SetLinger(TSocketHandle handle, bool enable, int seconds) {
  linger value{};
  value.l_onoff = enable ? 1 : 0;
  value.l_linger = static_cast<u_short>(seconds < 0 ? 0 : seconds > 65535 ? 65535 : seconds);
  return SetOption(handle, SOL_SOCKET, SO_LINGER, &value, sizeof value);
}

std::int32_t SetTimeouts(TSocketHandle handle, int milliseconds) {
  const DWORD value = milliseconds > 0 ? static_cast<DWORD>(milliseconds) : 0;
  if (const std::int32_t code = SetOption(handle, SOL_SOCKET, SO_SNDTIMEO, &value, sizeof value);
      code != 0) {
    return code;
  }
  return SetOption(handle, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value);
}

std::int32_t SetMulticastTtl(TSocketHandle handle, bool ipv6, int ttl) {
  const DWORD value = static_cast<DWORD>(ttl);
  return ipv6 ? SetOption(handle, IPPROTO_IPV6, IPV6_MULTICAST_HOPS, &value, sizeof value)
              : SetOption(handle, IPPROTO_IP, IP_MULTICAST_TTL, &value, sizeof value);
}

std::int32_t IgnoreUnreachablePeers(TSocketHandle handle) {
  BOOL report = FALSE;
  DWORD returned = 0;
  return ::WSAIoctl(Sock(handle), SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &returned,
                    nullptr, nullptr) == 0
             ? 0
             : LastError();
}

std::int32_t LocalAddress(TSocketHandle handle, NetAddress& out) {
  return AddressOf(handle, out, ::getsockname);
}

std::int32_t PeerAddress(TSocketHandle handle, NetAddress& out) {
  return AddressOf(handle, out, ::getpeername);
}

}  // namespace zelkora::net
