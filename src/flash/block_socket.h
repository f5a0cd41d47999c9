#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "flash/socket_layer.h"
#include "flash/socket_reason.h"
#include "net/socket_error_text.h"
#include "net/socket_handle.h"

namespace zelkora {

class TBlockSocket;

// A status event: the reporting socket, why it reports, and a value text (possibly empty).
// The value is only valid during the call.
using THookSocketStatus =
    std::function<void(TBlockSocket* Sender, THookSocketReason Reason, std::string_view Value)>;

// Blocking socket with a status trace. Errors are recorded in LastErrorCode/LastErrorText
// (Windows socket numbering on every platform) and never thrown.
class TBlockSocket {
 public:
  TBlockSocket(const TBlockSocket&) = delete;
  TBlockSocket& operator=(const TBlockSocket&) = delete;
  // Freeing closes the socket once more (one more SocketClose event).
  virtual ~TBlockSocket();

  THookSocketStatus OnStatus;
  bool RaiseExcept = false;  // never switched on: errors are recorded, not raised

  std::int32_t LastErrorCode() const { return last_error_code_; }
  const std::string& LastErrorText() const { return last_error_text_; }

  // Explicit create step: clears the error state; no operating-system socket yet.
  void CreateSocket();
  // Send and receive time-outs in ms; held until the socket exists.
  void SetTimeout(int milliseconds);
  // Every timed wait of this socket also ends, with kSocketInterrupted, once `wake` is
  // readable (a cancel token's wake handle); kInvalidSocket: none. Kept across closes.
  void SetWakeHandle(TSocketHandle wake);

  void Bind(const std::string& ip, const std::string& port);
  void Connect(const std::string& ip, const std::string& port);

  // Sends all bytes, in chunks of at most 65536; returns the count sent.
  int SendBuffer(const void* buffer, int length);
  void SendString(std::string_view text);

  // One packet (leftover input first); empty on time-out or error.
  std::string RecvPacket(int timeout_ms);
  // As RecvPacket, for a wait whose running out is an answer, not a failure (silence after a
  // word): it ends with kSocketTimedOut as well, but reports no Error event for it.
  std::string LookForPacket(int timeout_ms);
  // Exactly n bytes, each wait up to timeout_ms; empty on failure. When partial is given it
  // receives the bytes that were collected and dropped on a failure.
  std::string RecvBufferStr(int n, int timeout_ms, std::string* partial = nullptr);
  // As RecvBufferStr, but all its waits together last at most total_ms.
  std::string RecvBufferWithin(int n, int total_ms, std::string* partial = nullptr);
  // Input already received and held for the next receive; no events.
  std::string_view HeldInput() const;
  // A receive on this stream met the peer's reset (an orderly close is no reset).
  bool PeerReset() const;

  // Closes: TCP with no error shuts down sending and drains waiting input first.
  void CloseSocket();

  TSocketHandle Socket() const { return handle_; }
  // Numeric address and port of the peer (the fixed destination for UDP); empty/0 if none.
  std::string GetRemoteSinIP() const;
  int GetRemoteSinPort() const;
  std::string GetLocalSinIP() const;
  int GetLocalSinPort() const;

 protected:
  explicit TBlockSocket(int socket_type);
  void DoStatus(THookSocketReason reason, std::string_view value);

  // Internal state; the implementation may add members here.
  int socket_type_;
  TSocketHandle handle_ = kInvalidSocket;
  std::int32_t last_error_code_ = 0;
  std::string last_error_text_;
  struct Impl;
  Impl* impl_ = nullptr;
};

class TTCPBlockSocket : public TBlockSocket {
 public:
  TTCPBlockSocket();
  // Linger time in ms, applied in whole seconds.
  void SetLinger(bool enable, int milliseconds);
  void Listen();
  // Waits for a pending connection up to timeout_ms, or until the wake handle ends the wait,
  // without reporting events.
  bool WaitForConnection(int timeout_ms);
  // Takes the next incoming connection; kInvalidSocket when none.
  TSocketHandle Accept();
  // Takes over an accepted connection as this object's socket; no traffic.
  void Adopt(TSocketHandle handle);
  // Numeric address of the peer of a handle that was accepted but not adopted.
  static std::string PeerAddressOf(TSocketHandle handle);

  // A sender that does not wait for each answer: the send buffer kept small (Linux doubles
  // what is asked), so that what was written and what the peer's side has taken stay close.
  void SetSendBufferSize(int bytes);
  // One send that takes what the send buffer has room for, without waiting: the count taken
  // (WriteCount), 0 when it has no room (10035, no Error event) or on failure.
  int SendNoWait(const void* buffer, int length);
  // Of `written` bytes sent in all, those the peer has not acknowledged yet; where the system
  // cannot tell, an estimate of at most the send buffer's size, and exact is false.
  std::int64_t UnacknowledgedBytes(std::int64_t written, bool& exact);
  // Waits up to timeout_ms for input (or the connection's end) and, when for_send, for room to
  // send; the wake handle ends it early (kSocketInterrupted). No events.
  void WaitSendOrInput(int timeout_ms, bool for_send, bool& can_send, bool& has_input);
  // Input that has arrived, without waiting: up to size bytes, held input first, the rest held.
  // 0 when nothing has (kSocketTimedOut, no Error event) or the connection ended.
  int ReceiveWaiting(char* buffer, int size);
  // Closes a handle that was accepted but not adopted.
  static void CloseHandle(TSocketHandle handle);
};

class TUDPBlockSocket : public TBlockSocket {
 public:
  TUDPBlockSocket();
  void SetMulticastTTL(int ttl);
};

}  // namespace zelkora
