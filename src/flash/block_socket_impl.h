#pragma once

// The inside of a block socket, shared by the files that implement its operations.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "flash/block_socket.h"
#include "net/net_platform.h"

namespace zelkora {

inline constexpr int kStreamSocketType = 1;
inline constexpr int kDatagramSocketType = 2;

// No socket call can work without an operating-system socket.
inline constexpr std::int32_t kErrorNoSocket = 10038;
inline constexpr std::int32_t kErrorHostNotFound = 11001;
// Not failures: a call that would have to wait, and a connect still going on.
inline constexpr std::int32_t kErrorWouldBlock = 10035;
inline constexpr std::int32_t kErrorInProgress = 10036;
inline constexpr std::int32_t kErrorNoDestination = 10039;

// Largest piece that one send or receive call handles.
inline constexpr int kMaxChunk = 65536;

struct TBlockSocket::Impl {
  explicit Impl(TBlockSocket& owner);

  TBlockSocket& self;
  net::SocketKind kind;
  bool ipv6 = false;   // family of the operating-system socket
  bool bound = false;  // a bind succeeded on the current socket

  // Options, held until a socket exists and applied to each new one.
  bool linger_set = false;
  bool linger_on = false;
  int linger_seconds = 0;
  bool timeout_set = false;
  int timeout_ms = 0;
  int applied_timeout_ms = -1;  // what the current socket has, so a repeat costs no call
  bool ttl_set = false;
  int ttl = 1;

  // The fixed destination of a datagram socket, or why there is none.
  bool has_destination = false;
  net::NetAddress destination;
  std::int32_t destination_error = kErrorNoDestination;

  bool peer_reset = false;              // a receive on the current socket met the peer's reset
  bool quiet_timeout = false;           // a look is going on: its time-out reports no Error
  TSocketHandle wake = kInvalidSocket;  // ends timed waits early; see SetWakeHandle

  std::string held;         // input received beyond what a caller asked for
  std::vector<char> input;  // buffer of one receive call
  std::string scratch;      // Error values, reused
  char number[16] = {};

  bool HasSocket() const { return self.handle_ != kInvalidSocket; }
  bool IsStream() const { return kind == net::SocketKind::Stream; }

  void ClearError();
  void SetError(std::int32_t code) { self.last_error_code_ = code; }
  // Sets the error text and reports Error unless the code means "no error" or "not yet".
  void ErrorCheck();
  void Report(THookSocketReason reason, std::string_view value) { self.DoStatus(reason, value); }
  std::string_view Count(int value);

  // Resolves an address and port text; on failure `out` stays cleared.
  std::int32_t Resolve(const std::string& ip, const std::string& port, bool passive,
                       net::NetAddress& out);
  void ReportResolved(std::int32_t code, const net::NetAddress& address);

  // Creates the operating-system socket with its error check and SocketCreate event.
  bool CreateOsSocket(bool for_ipv6);
  void ApplyOptions();
  void ApplyTimeouts();
  // Forgets everything tied to the current socket, the held options included.
  void ResetState();

  // Waits up to timeout_ms for input, ended early by the wake handle: kSocketInterrupted.
  std::int32_t WaitForInput(int timeout_ms, bool& ready);
  // One packet receive; `packet` views the bytes (in `held` when from_held) on success.
  bool ReceivePacket(int timeout_ms, std::string_view& packet, bool& from_held);
  bool InputWaiting();
  int ReceiveCall();
  int ReceiveAfterWait();
  int ReceiveWithin(int timeout_ms);
  // The outcome of a receive call made after a wait ended with something to read.
  int AfterWait(std::int32_t code, int count);
  // Exactly n bytes; each wait up to timeout_ms, or, in_all, all waits together.
  std::string ReceiveExactly(int n, int timeout_ms, bool in_all, std::string* partial);
  // Keeps the bytes of a packet after the first `taken` as held input.
  void KeepRest(std::string_view packet, bool from_held, std::size_t taken);
};

}  // namespace zelkora
