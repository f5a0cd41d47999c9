// Receiving one packet, and exactly N bytes packet by packet with held leftover input.

#include <algorithm>
#include <chrono>

#include "flash/block_socket_impl.h"

namespace zelkora {

bool TBlockSocket::Impl::InputWaiting() {
  if (!HasSocket()) return false;
  if (IsStream()) {
    int pending = 0;
    return net::PendingBytes(self.handle_, pending) == 0 && pending > 0;
  }
  // A datagram of 0 bytes counts as input too, so only a look at the socket tells.
  bool ready = false;
  return net::WaitReadable(self.handle_, 0, ready) == 0 && ready;
}

// One receive call with its own error check; the count received, 0 on failure.
int TBlockSocket::Impl::ReceiveCall() {
  if (input.empty()) input.resize(kMaxChunk);
  int count = 0;
  SetError(net::Receive(self.handle_, input.data(), kMaxChunk, count));
  if (self.last_error_code_ == kSocketConnectionEnded) peer_reset = true;
  ErrorCheck();
  if (!IsStream()) {
    Report(THookSocketReason::HR_ReadCount, Count(self.last_error_code_ == 0 ? count : -1));
    return self.last_error_code_ == 0 ? count : 0;
  }
  if (self.last_error_code_ != 0) return 0;
  if (count == 0) {
    SetError(kSocketConnectionEnded);  // an orderly end of the stream
    return 0;
  }
  Report(THookSocketReason::HR_ReadCount, Count(count));
  return count;
}

// A stream that became readable holds input or has ended; one receive call tells which, and
// an end (closed or reset) is left to the caller's single error check.
int TBlockSocket::Impl::ReceiveAfterWait() {
  if (input.empty()) input.resize(kMaxChunk);
  int count = 0;
  const std::int32_t code = net::Receive(self.handle_, input.data(), kMaxChunk, count);
  return AfterWait(code, count);
}

int TBlockSocket::Impl::AfterWait(std::int32_t code, int count) {
  if (code == 0 && count > 0) {
    SetError(0);
    Report(THookSocketReason::HR_ReadCount, Count(count));
    return count;
  }
  SetError(code == 0 ? kSocketConnectionEnded : code);
  if (code == kSocketConnectionEnded) peer_reset = true;
  if (code != 0 && code != kSocketConnectionEnded) ErrorCheck();
  return 0;
}

// The socket's own receive time-out is the wait: one call takes input that is there, a second
// waits for it, with the same events as a look, a wait and a receive. With a wake handle the
// second call is a wait that the handle can end, then a receive of what came.
int TBlockSocket::Impl::ReceiveWithin(int timeout_ms) {
  if (input.empty()) input.resize(kMaxChunk);
  int count = 0;
  std::int32_t code = net::ReceiveNoWait(self.handle_, input.data(), kMaxChunk, count);
  if (code == 0 && count > 0) {
    SetError(0);
    Report(THookSocketReason::HR_ReadCount, Count(count));
    return count;
  }
  if (code == kErrorWouldBlock) {
    if (wake == kInvalidSocket) {
      code = net::Receive(self.handle_, input.data(), kMaxChunk, count);
    } else {
      bool ready = false;
      code = WaitForInput(timeout_ms, ready);
      if (code == 0) {
        code = ready ? net::Receive(self.handle_, input.data(), kMaxChunk, count) : kSocketTimedOut;
      }
    }
    if (code == kSocketTimedOut || code == kSocketInterrupted) {
      SetError(code);  // as a wait that ran out: no CanRead
      return 0;
    }
  }
  Report(THookSocketReason::HR_CanRead, {});
  return AfterWait(code, count);
}

std::int32_t TBlockSocket::Impl::WaitForInput(int timeout_ms, bool& ready) {
  bool woken = false;
  // A look (no time) is never ended by the wake: what is there is still taken.
  const std::int32_t code = net::WaitReadableOrWoken(
      self.handle_, timeout_ms > 0 ? wake : kInvalidSocket, timeout_ms, ready, woken);
  return code == 0 && woken && !ready ? kSocketInterrupted : code;
}

bool TBlockSocket::Impl::ReceivePacket(int timeout_ms, std::string_view& packet, bool& from_held) {
  ClearError();
  packet = {};
  from_held = false;
  if (!held.empty()) {
    packet = held;
    from_held = true;
    return true;
  }
  int count = 0;
  if (IsStream() && HasSocket() && timeout_ms > 0 && timeout_ms == applied_timeout_ms &&
      net::ReceiveTimeoutKeepsConnection()) {
    count = ReceiveWithin(timeout_ms);
  } else if (InputWaiting()) {
    count = ReceiveCall();
  } else {
    bool ready = false;
    SetError(HasSocket() ? WaitForInput(std::max(timeout_ms, 0), ready) : kErrorNoSocket);
    ErrorCheck();
    if (self.last_error_code_ == 0 && ready) {
      Report(THookSocketReason::HR_CanRead, {});
      count = IsStream() ? ReceiveAfterWait() : ReceiveCall();
    } else if (self.last_error_code_ != kSocketInterrupted) {
      SetError(kSocketTimedOut);
    }
  }
  ErrorCheck();
  if (self.last_error_code_ != 0) return false;
  packet = std::string_view(input.data(), static_cast<std::size_t>(count));
  return true;
}

void TBlockSocket::Impl::KeepRest(std::string_view packet, bool from_held, std::size_t taken) {
  if (from_held) {
    held.erase(0, taken);
  } else {
    held.assign(packet.data() + taken, packet.size() - taken);
  }
}

std::string TBlockSocket::RecvPacket(int timeout_ms) {
  std::string_view packet;
  bool from_held = false;
  if (!impl_->ReceivePacket(timeout_ms, packet, from_held)) return {};
  std::string result(packet);
  impl_->KeepRest(packet, from_held, packet.size());
  return result;
}

std::string TBlockSocket::LookForPacket(int timeout_ms) {
  impl_->quiet_timeout = true;
  std::string packet = RecvPacket(timeout_ms);
  impl_->quiet_timeout = false;
  return packet;
}

std::string TBlockSocket::RecvBufferStr(int n, int timeout_ms, std::string* partial) {
  return impl_->ReceiveExactly(n, timeout_ms, false, partial);
}

std::string TBlockSocket::RecvBufferWithin(int n, int total_ms, std::string* partial) {
  return impl_->ReceiveExactly(n, total_ms, true, partial);
}

std::string TBlockSocket::Impl::ReceiveExactly(int n, int timeout_ms, bool in_all,
                                               std::string* partial) {
  using Clock = std::chrono::steady_clock;
  std::string result;
  if (partial != nullptr) partial->clear();
  if (n <= 0) {
    ClearError();
    return result;
  }
  const auto wanted = static_cast<std::size_t>(n);
  const auto deadline =
      in_all ? Clock::now() + std::chrono::milliseconds(timeout_ms) : Clock::time_point{};
  result.reserve(wanted);  // an acknowledgement fits the string itself: no allocation
  while (result.size() < wanted) {
    int wait_ms = timeout_ms;
    if (in_all && !result.empty()) {
      // A device that trickles its bytes gets the time that is left, not a fresh wait each.
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      wait_ms = left > 0 ? static_cast<int>(left) : 0;
    }
    std::string_view packet;
    bool from_held = false;
    if (!ReceivePacket(wait_ms, packet, from_held)) {
      if (partial != nullptr) partial->assign(result);  // keeps the caller's storage
      return {};
    }
    const std::size_t taken = std::min(wanted - result.size(), packet.size());
    result.append(packet.data(), taken);
    KeepRest(packet, from_held, taken);
  }
  return result;
}

bool TBlockSocket::PeerReset() const {
  return impl_->peer_reset;
}

std::string_view TBlockSocket::HeldInput() const {
  return impl_->held;
}

}  // namespace zelkora
