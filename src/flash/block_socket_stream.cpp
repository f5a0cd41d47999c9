// A stream sender that does not wait for each answer: sends without waiting, the bytes the
// peer has not acknowledged yet, and input taken as it comes.

#include <algorithm>
#include <cstring>

#include "flash/block_socket_impl.h"

namespace zelkora {

void TTCPBlockSocket::SetSendBufferSize(int bytes) {
  // The socket sends with the system's buffer when this fails: only slower to react.
  if (impl_->HasSocket()) net::SetSendBufferSize(handle_, bytes);
}

int TTCPBlockSocket::SendNoWait(const void* buffer, int length) {
  Impl& impl = *impl_;
  impl.ClearError();
  if (!impl.HasSocket()) {
    impl.SetError(kErrorNoSocket);
    impl.ErrorCheck();
    return 0;
  }
  int sent = 0;
  impl.SetError(net::SendNoWait(handle_, static_cast<const char*>(buffer),
                                std::min(std::max(length, 0), kMaxChunk), sent));
  impl.ErrorCheck();  // no room is no failure: no Error event
  if (last_error_code_ != 0) return 0;
  DoStatus(THookSocketReason::HR_WriteCount, impl.Count(sent));
  return sent;
}

std::int64_t TTCPBlockSocket::UnacknowledgedBytes(std::int64_t written, bool& exact) {
  exact = false;
  if (!impl_->HasSocket()) return 0;
  std::int64_t unacknowledged = 0;
  net::UnacknowledgedBytes(handle_, written, unacknowledged, exact);
  return unacknowledged;
}

void TTCPBlockSocket::WaitSendOrInput(int timeout_ms, bool for_send, bool& can_send,
                                      bool& has_input) {
  Impl& impl = *impl_;
  impl.ClearError();
  can_send = false;
  has_input = !impl.held.empty();
  if (has_input) return;
  if (!impl.HasSocket()) {
    impl.SetError(kErrorNoSocket);
    return;
  }
  bool woken = false;
  impl.SetError(net::WaitSendOrInput(handle_, impl.wake, for_send, std::max(timeout_ms, 0),
                                     can_send, has_input, woken));
  if (last_error_code_ == 0 && woken && !can_send && !has_input) {
    impl.SetError(kSocketInterrupted);
  }
}

int TTCPBlockSocket::ReceiveWaiting(char* buffer, int size) {
  Impl& impl = *impl_;
  std::string_view packet;
  bool from_held = false;
  impl.quiet_timeout = true;
  const bool received = impl.ReceivePacket(0, packet, from_held);
  impl.quiet_timeout = false;
  if (!received) return 0;
  const std::size_t taken = std::min(packet.size(), static_cast<std::size_t>(std::max(size, 0)));
  std::memcpy(buffer, packet.data(), taken);
  impl.KeepRest(packet, from_held, taken);
  return static_cast<int>(taken);
}

}  // namespace zelkora
