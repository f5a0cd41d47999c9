// The simulated device's sockets over the system layer.
#include "sim/sim_net.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace zelkora::sim::net {
namespace {

namespace sys = zelkora::net;

constexpr std::int32_t kConnectionAborted = 10053;  // Windows' word for a reset on a receive

// The code of this thread's last failed call, for LastErrorText.
thread_local std::int32_t last_failure = 0;

// Keeps a failure's code; true when there was none.
bool Succeeded(std::int32_t code) {
  // A success leaves the older code in place, so the text is meaningful only right after a
  // failure.
  if (code != 0) last_failure = code;
  return code == 0;
}

// A socket of the address's family; invalid, with the reason in *error, when there is none.
Socket NewSocket(const Address& address, sys::SocketKind kind, std::string* error) {
  TSocketHandle handle = kInvalidSocket;
  if (!Succeeded(sys::OpenSocket(address.ipv6, kind, handle))) {
    *error = LastErrorText();
    return Socket();
  }
  return Socket(handle);
}

}  // namespace

// The code is kept per thread: ask on the thread whose call failed, before another call fails
// there.
std::string LastErrorText() {
  return sys::SystemErrorText(last_failure);
}

// Takes numeric addresses only, and port 0 as well, with which a bind lets the system choose. On
// failure *out is blank, never half filled.
bool MakeAddress(const std::string& host, int port, Address* out) {
  *out = Address{};
  if (port < 0 || port > 65535 || !sys::ParseNumeric(host, *out)) {
    *out = Address{};
    return false;
  }
  // The range check above keeps this cast exact; 65536 would otherwise turn into port 0.
  out->port = static_cast<std::uint16_t>(port);
  return true;
}

std::string AddressText(const Address& address) {
  Address unzoned = address;  // written as MakeAddress reads it back
  unzoned.scope_id = 0;
  return sys::NumericText(unzoned);
}

int AddressPort(const Address& address) {
  return address.port;
}

std::string EndpointText(const Address& address) {
  const std::string host = AddressText(address);
  const std::string port = std::to_string(AddressPort(address));
  return address.ipv6 ? "[" + host + "]:" + port : host + ":" + port;
}

void Socket::Close() {
  sys::CloseSocket(handle_);
  // Forgetting the handle matters because the system may give the same number to a later socket.
  handle_ = kInvalidSocket;
}

Socket UdpBind(const Address& local, std::string* error) {
  Socket s = NewSocket(local, sys::SocketKind::Datagram, error);
  if (!s.Valid()) return s;
  if (!Succeeded(sys::Bind(s.Handle(), sys::SocketKind::Datagram, local))) {
    *error = LastErrorText();
    return Socket();
  }
  // Otherwise an unreachable earlier peer makes the next receive fail.
  sys::IgnoreUnreachablePeers(s.Handle());
  return s;
}

Socket TcpListen(const Address& local, std::string* error) {
  Socket s = NewSocket(local, sys::SocketKind::Stream, error);
  if (!s.Valid()) return s;
  if (!Succeeded(sys::Bind(s.Handle(), sys::SocketKind::Stream, local)) ||
      !Succeeded(sys::Listen(s.Handle()))) {
    *error = LastErrorText();
    return Socket();
  }
  return s;
}

// After a bind to port 0 this is how the port the system chose is found.
bool LocalAddress(const Socket& socket, Address* out) {
  return Succeeded(sys::LocalAddress(socket.Handle(), *out));
}

Wait WaitReadable(const Socket& socket, int timeout_ms) {
  bool ready = false;
  // An error or a hang-up is for the next read to tell.
  if (!Succeeded(sys::WaitReadable(socket.Handle(), timeout_ms, ready))) return Wait::Failed;
  return ready ? Wait::Ready : Wait::Timeout;
}

// *data changes only on success, whereas *from is overwritten either way. The buffer is larger
// than any UDP payload over IPv4.
bool ReceiveFrom(const Socket& socket, std::string* data, Address* from) {
  std::vector<char> buffer(65536);
  int received = 0;
  sys::DatagramInfo info;
  const bool taken = Succeeded(sys::ReceiveDatagram(
      socket.Handle(), buffer.data(), static_cast<int>(buffer.size()), received, info));
  *from = info.from;
  if (!taken) return false;
  data->assign(buffer.data(), static_cast<std::size_t>(received));  // a longer one comes cut
  return true;
}

bool SendTo(const Socket& socket, std::string_view data, const Address& to) {
  int sent = 0;
  return Succeeded(
             sys::SendTo(socket.Handle(), data.data(), static_cast<int>(data.size()), to, sent)) &&
         sent == static_cast<int>(data.size());
}

// Only starts the connection; WaitConnected tells how it ended. A receive_buffer of 0 keeps the
// system's size, and a null `from` leaves the local address to the system.
Socket StartConnect(const Address& to, const Address* from, int receive_buffer,
                    std::string* error) {
  Socket s = NewSocket(to, sys::SocketKind::Stream, error);
  if (!s.Valid()) return s;
  // The order counts: the buffer size bears on the window scale agreed in the TCP handshake, and
  // the local address must be bound before connecting.
  if ((receive_buffer > 0 && !Succeeded(sys::SetReceiveBuffer(s.Handle(), receive_buffer))) ||
      (from && !Succeeded(sys::Bind(s.Handle(), sys::SocketKind::Stream, *from))) ||
      !Succeeded(sys::StartConnect(s.Handle(), to))) {
    *error = LastErrorText();
    return Socket();
  }
  return s;
}

Connect WaitConnected(const Socket& socket, int timeout_ms, std::string* error) {
  bool done = false;
  const std::int32_t code = sys::WaitConnected(socket.Handle(), timeout_ms, done);
  // While the attempt is pending, the code is not looked at and *error stays untouched, so the
  // caller can simply wait again.
  if (!done) return Connect::Pending;
  if (!Succeeded(code)) {
    *error = LastErrorText();
    return Connect::Failed;
  }
  return Connect::Done;
}

Socket Accept(const Socket& listener, Address* peer) {
  *peer = Address{};
  TSocketHandle handle = kInvalidSocket;
  if (!Succeeded(sys::Accept(listener.Handle(), handle))) return Socket();
  sys::PeerAddress(handle, *peer);
  return Socket(handle);
}

int Receive(const Socket& socket, char* buffer, int length, std::string* error) {
  int received = 0;
  const std::int32_t code = sys::Receive(socket.Handle(), buffer, length, received);
  if (Succeeded(code)) return received;
  *error = LastErrorText();
  // Both codes mean that the connection is gone, which callers can tell from other failures;
  // *error is filled in either case.
  return code == kSocketConnectionEnded || code == kConnectionAborted ? kPeerReset : kReceiveFailed;
}

// Returns true only when everything was handed to the system; after a failure, a first part may
// already be on its way. Empty data succeeds without a call.
bool SendAll(const Socket& socket, std::string_view data, std::string* error) {
  while (!data.empty()) {
    // The system layer counts in int, so 3 GiB are offered as 2147483647 bytes first and the rest
    // later.
    const int piece = static_cast<int>(std::min<std::size_t>(data.size(), INT_MAX));
    int sent = 0;
    if (!Succeeded(sys::Send(socket.Handle(), data.data(), piece, sent)) || sent <= 0) {
      *error = LastErrorText();
      return false;
    }
    // A send may take less than offered: if 4 of 10 bytes went, the next round offers the other 6.
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

void ShutdownSend(const Socket& socket) {
  sys::ShutdownSend(socket.Handle());
}

// Ready means here that the peer has gone, not that there is data to read.
Wait WaitPeerGone(const Socket& socket, int timeout_ms) {
  bool gone = false;
  if (!Succeeded(sys::WaitPeerGone(socket.Handle(), timeout_ms, gone))) return Wait::Failed;
  return gone ? Wait::Ready : Wait::Timeout;
}

void CloseWithReset(Socket& socket) {
  if (!socket.Valid()) return;
  // Lingering for zero seconds makes the close drop unsent data and send a reset instead of the
  // normal end, so it has to be set before Close().
  sys::SetLinger(socket.Handle(), true, 0);
  socket.Close();
}

}  // namespace zelkora::sim::net
