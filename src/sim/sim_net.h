#pragma once

// The few socket operations the simulated device (and its tests) need, in the device's terms:
// sockets that close themselves, numeric addresses, and failures in the system's own words.
// Built on the system layer (src/net), which makes every operating-system call.

#include <string>
#include <string_view>

#include "net/net_platform.h"

namespace zelkora::sim::net {

// An IPv4 or IPv6 socket address.
using Address = zelkora::net::NetAddress;

// A numeric address text ("127.0.0.1", "::1") and a port; false when the text is no address.
bool MakeAddress(const std::string& host, int port, Address* out);
std::string AddressText(const Address& address);  // without the port
int AddressPort(const Address& address);
// "127.0.0.1:8266" or "[::1]:8266"
std::string EndpointText(const Address& address);

// Owns one socket and closes it when it goes.
class Socket {
 public:
  Socket() = default;
  explicit Socket(TSocketHandle handle) : handle_(handle) {}
  ~Socket() { Close(); }
  Socket(Socket&& other) noexcept : handle_(other.handle_) { other.handle_ = kInvalidSocket; }
  Socket& operator=(Socket&& other) noexcept {
    if (this != &other) {
      Close();
      handle_ = other.handle_;
      other.handle_ = kInvalidSocket;
    }
    return *this;
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  bool Valid() const { return handle_ != kInvalidSocket; }
  TSocketHandle Handle() const { return handle_; }
  void Close();

 private:
  TSocketHandle handle_ = kInvalidSocket;
};

// The UDP service socket; on failure an invalid socket and the reason in *error.
Socket UdpBind(const Address& local, std::string* error);
// A listening TCP socket (the tool's side, for tests).
Socket TcpListen(const Address& local, std::string* error);
// The local address of a bound socket; false when it cannot be told.
bool LocalAddress(const Socket& socket, Address* out);

enum class Wait { Ready, Timeout, Failed };
// Waits up to timeout_ms (0: just look) until the socket can be read or has an error to tell.
Wait WaitReadable(const Socket& socket, int timeout_ms);

// One whole datagram (cut to 64 KiB); false when none could be taken.
bool ReceiveFrom(const Socket& socket, std::string* data, Address* from);
bool SendTo(const Socket& socket, std::string_view data, const Address& to);

// Starts a TCP connection to `to`, bound to `from` first when given, with a receive buffer of
// receive_buffer bytes (0: the system's own); invalid on failure.
Socket StartConnect(const Address& to, const Address* from, int receive_buffer, std::string* error);
enum class Connect { Done, Pending, Failed };
// Waits up to timeout_ms for a started connection. Once Done, the socket blocks as usual.
Connect WaitConnected(const Socket& socket, int timeout_ms, std::string* error);

// Takes the next connection of a listening socket that WaitReadable found ready.
Socket Accept(const Socket& listener, Address* peer);

// Outcome of Receive besides a count of bytes.
constexpr int kPeerClosed = 0;
constexpr int kPeerReset = -1;
constexpr int kReceiveFailed = -2;
// Reads what has arrived, up to length bytes; blocks when nothing has.
int Receive(const Socket& socket, char* buffer, int length, std::string* error);
bool SendAll(const Socket& socket, std::string_view data, std::string* error);
// Sends FIN now; reading goes on.
void ShutdownSend(const Socket& socket);
// Waits up to timeout_ms until the peer has closed or reset the connection, without reading
// (data that arrives does not end the wait); Ready once it has. Windows cannot tell that
// without a read: there the wait always runs out.
Wait WaitPeerGone(const Socket& socket, int timeout_ms);
// Closes so that the peer sees a reset (RST) instead of an orderly end.
void CloseWithReset(Socket& socket);

// The reason of the last failed socket call of this thread, in words.
std::string LastErrorText();

}  // namespace zelkora::sim::net
