#pragma once

// The one seam between the program and the operating system's network: the socket library's
// start, sockets, addresses, interfaces and the wake handle. Every system socket call of the
// program goes through these functions; net_posix.cpp and net_win32.cpp implement them. Error
// results are already in Windows socket numbering (0 for none), so the layers above and the
// engine's trace read the same on every platform.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "net/socket_handle.h"

namespace zelkora::net {

enum class SocketKind { Stream, Datagram };

using TIpv4 = std::array<std::uint8_t, 4>;

// A resolved address and port, independent of the platform's own address structures.
struct NetAddress {
  bool ipv6 = false;
  std::array<std::uint8_t, 16> bytes{};  // network order; IPv4 uses the first 4
  std::uint16_t port = 0;
  std::uint32_t scope_id = 0;  // IPv6 link-local zone
};

// The socket library, where the system has one to start (Windows): started once for the whole
// process by the program before its first socket (its main, the window's start-up steps, the
// test programs' environment) and stopped at its end. No other call starts it. Starts nest;
// the last Cleanup stops it. Empty when the library is ready, else the message to show.
std::string StartupFailure();
void Cleanup();

// The system's own words for a code that a call here gave (strerror, FormatMessage), for the
// messages of discovery and the simulated device; on POSIX the code of this thread's last
// failure is told by the errno behind it.
std::string SystemErrorText(std::int32_t code);

// A numeric address (as its own family) or a host name (IPv4 preferred); passive for a bind.
// The port of `out` is left 0.
std::int32_t ResolveHost(const std::string& host, SocketKind kind, bool passive, NetAddress& out);
// The port of a service name for the kind's protocol; false when the system knows none.
bool LookupService(const std::string& name, SocketKind kind, std::uint16_t& port);
// The address part in numeric text form ("127.0.0.1", "::1").
std::string NumericText(const NetAddress& address);
// A numeric IPv4 or IPv6 address exactly as the text writes it (no names, no short forms such
// as "127.1"); false for any other text. The port is left 0.
bool ParseNumeric(const std::string& text, NetAddress& out);

std::int32_t OpenSocket(bool ipv6, SocketKind kind, TSocketHandle& out);
void CloseSocket(TSocketHandle handle);

// A stream socket's port may be bound again while its earlier connections wait out TIME_WAIT
// (Linux; never while another socket listens on it).
std::int32_t Bind(TSocketHandle handle, SocketKind kind, const NetAddress& address);
// Listens with the system's largest backlog.
std::int32_t Listen(TSocketHandle handle);
// A blocking connect; for a datagram socket it only fixes the peer.
std::int32_t Connect(TSocketHandle handle, const NetAddress& address);
// Blocks for the next connection; a receive time-out that runs out gives 10060.
std::int32_t Accept(TSocketHandle handle, TSocketHandle& out);
// A stream connect that does not wait: 0 once it is under way (or done). The socket does not
// block until WaitConnected has seen the connect through.
std::int32_t StartConnect(TSocketHandle handle, const NetAddress& address);
// Waits up to timeout_ms for the connect StartConnect began; done tells whether it has ended,
// and then the result is its outcome. Once connected the socket blocks as usual.
std::int32_t WaitConnected(TSocketHandle handle, int timeout_ms, bool& done);

// One send or receive call on a blocking socket. A send or receive time-out that runs out
// gives 10060. Sending never raises a signal for a peer that has gone.
std::int32_t Send(TSocketHandle handle, const char* data, int length, int& sent);
std::int32_t Receive(TSocketHandle handle, char* data, int length, int& received);
std::int32_t ShutdownSend(TSocketHandle handle);
// One send call that does not wait: 10035 when the send buffer has no room.
std::int32_t SendNoWait(TSocketHandle handle, const char* data, int length, int& sent);
// One receive call that does not wait: 10035 when nothing has arrived yet.
std::int32_t ReceiveNoWait(TSocketHandle handle, char* data, int length, int& received);
// True where a blocking receive that runs into its time-out leaves the connection usable, so
// that one call can both wait and receive.
bool ReceiveTimeoutKeepsConnection();

// Where a datagram came from, and what the system tells about its arrival.
struct DatagramInfo {
  NetAddress from;
  bool truncated = false;  // longer than the buffer: the rest is lost
  // The address it was sent to and the interface it came in on, where the system tells them
  // (Linux, after SharePort).
  bool destination_known = false;
  TIpv4 destination{};
  std::uint32_t interface_index = 0;
};
std::int32_t SendTo(TSocketHandle handle, const char* data, int length, const NetAddress& to,
                    int& sent);
// One datagram that has arrived, without waiting: 10035 when none has.
std::int32_t ReceiveDatagram(TSocketHandle handle, char* data, int length, int& received,
                             DatagramInfo& info);

// Waits up to timeout_ms (0: just looks) for input, a closed or reset connection or a pending
// connection; ready tells whether one came.
std::int32_t WaitReadable(TSocketHandle handle, int timeout_ms, bool& ready);
// As WaitReadable, and ends as soon as `wake` (kInvalidSocket: none) is readable: woken.
std::int32_t WaitReadableOrWoken(TSocketHandle handle, TSocketHandle wake, int timeout_ms,
                                 bool& ready, bool& woken);
// Waits up to timeout_ms until the peer has closed or reset the connection, without reading
// (data that arrives does not end the wait); gone tells whether it has. Windows tells that
// only to a read: there the wait always runs out.
std::int32_t WaitPeerGone(TSocketHandle handle, int timeout_ms, bool& gone);
// Bytes that a stream socket can read at once.
std::int32_t PendingBytes(TSocketHandle handle, int& count);
// Waits up to timeout_ms until a stream socket has input (or its peer closed or reset it),
// can take more to send (when for_send), or `wake` (kInvalidSocket: none) is readable.
std::int32_t WaitSendOrInput(TSocketHandle handle, TSocketHandle wake, bool for_send,
                             int timeout_ms, bool& can_send, bool& has_input, bool& woken);

// The size of a stream socket's send buffer, which holds what was written until the peer
// acknowledges it; Linux doubles what is asked, and gives the doubled size.
std::int32_t SetSendBufferSize(TSocketHandle handle, int bytes);
std::int32_t SendBufferSize(TSocketHandle handle, int& bytes);
// Of the `written` bytes sent on a stream socket in all, those its peer has not acknowledged
// yet. Exact where the system tells it (Linux, Windows 10 from 1703); elsewhere estimated as
// at most the send buffer's size, and exact is false.
std::int32_t UnacknowledgedBytes(TSocketHandle handle, std::int64_t written,
                                 std::int64_t& unacknowledged, bool& exact);

// A wake handle: `wait` becomes readable, and stays so, once `signal` has been signalled.
struct WakeHandle {
  TSocketHandle wait = kInvalidSocket;
  TSocketHandle signal = kInvalidSocket;
};
// False when the system has none to give (no descriptors left, no socket library).
bool OpenWake(WakeHandle& out);
// Safe in a POSIX signal handler: no lock, no allocation, errno kept.
void SignalWake(TSocketHandle signal);
void CloseWake(const WakeHandle& wake);

std::int32_t SetLinger(TSocketHandle handle, bool enable, int seconds);
// Send and receive time-outs; 0 waits without limit.
std::int32_t SetTimeouts(TSocketHandle handle, int milliseconds);
std::int32_t SetMulticastTtl(TSocketHandle handle, bool ipv6, int ttl);
// The socket's receive buffer in bytes, set before it connects (the window it offers).
std::int32_t SetReceiveBuffer(TSocketHandle handle, int bytes);
// On Windows a datagram socket that sent to a closed port fails its next receive; this keeps
// it receiving from everyone else (elsewhere such a socket is never told).
std::int32_t IgnoreUnreachablePeers(TSocketHandle handle);

// Lets other sockets of this machine bind the same datagram port (multicast DNS shares 5353 with
// the system's responder); where the system can, the socket then receives only the groups it
// joined and tells each datagram's destination. Failures are left for the bind to tell.
void SharePort(TSocketHandle handle);
// Joins an IPv4 multicast group on the interface that holds interface_address.
std::int32_t JoinGroup(TSocketHandle handle, const TIpv4& group, const TIpv4& interface_address);
// Multicast datagrams go out of the interface that holds interface_address.
std::int32_t SetMulticastInterface(TSocketHandle handle, const TIpv4& interface_address);
// Whether this machine's own sockets in the group hear what this one sends to it.
std::int32_t SetMulticastLoop(TSocketHandle handle, bool on);

std::int32_t LocalAddress(TSocketHandle handle, NetAddress& out);
std::int32_t PeerAddress(TSocketHandle handle, NetAddress& out);

// One IPv4 address of a network interface; an interface with several addresses comes once
// for each.
struct TNetInterface {
  std::string name;  // "eth0", "lo"; on Windows the adapter's friendly name ("Ethernet")
  std::uint32_t index = 0;
  TIpv4 address{};
  TIpv4 netmask{};
  bool up = false;
  bool multicast = false;
  bool loopback = false;
};

// The IPv4 addresses of this machine's interfaces, as the system lists them.
std::vector<TNetInterface> ListInterfaces();

}  // namespace zelkora::net
