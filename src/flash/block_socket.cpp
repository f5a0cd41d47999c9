// The socket object's life: error state, options, creation, close and addresses.

#include "flash/block_socket.h"

#include <charconv>
#include <chrono>
#include <thread>

#include "flash/block_socket_impl.h"
#include "flash/exceptions.h"
#include "net/socket_error_text.h"

namespace zelkora {
namespace {

// Bounds the drain of a closing connection whose peer keeps sending.
constexpr int kDrainLimit = 256;

}  // namespace

TBlockSocket::Impl::Impl(TBlockSocket& owner)
    : self(owner),
      kind(owner.socket_type_ == kStreamSocketType ? net::SocketKind::Stream
                                                   : net::SocketKind::Datagram) {}

// socket_type_ has to be set before Impl is built, because Impl's constructor reads it to choose
// between stream and datagram.
TBlockSocket::TBlockSocket(int socket_type) : socket_type_(socket_type) {
  impl_ = new Impl(*this);
}

// CloseSocket works through impl_, so it comes before the delete. It also fires OnStatus, so
// whatever the handler refers to must still be alive here.
TBlockSocket::~TBlockSocket() {
  CloseSocket();
  delete impl_;
}

void TBlockSocket::DoStatus(THookSocketReason reason, std::string_view value) {
  if (OnStatus) OnStatus(this, reason, value);
}

void TBlockSocket::Impl::ClearError() {
  self.last_error_code_ = 0;
  self.last_error_text_.clear();
}

// Brings the error text into line with the code and then decides whether to report it. The early
// returns skip only the event; code and text stay readable by the caller. The event's value is the
// code, a comma and the text, so a reset starts with "10054,".
void TBlockSocket::Impl::ErrorCheck() {
  const std::int32_t code = self.last_error_code_;
  if (code == 0) {
    self.last_error_text_.clear();
    return;
  }
  const std::string_view known = KnownSocketErrorText(code);
  if (known.empty()) {
    self.last_error_text_ = SocketErrorText(code);
  } else {
    self.last_error_text_.assign(known);  // reuses the text's storage
  }
  // Not failures of a blocking call, nor a wait that its wake handle ended or that was a look.
  if (code == kErrorWouldBlock || code == kErrorInProgress || code == kSocketInterrupted) return;
  if (code == kSocketTimedOut && quiet_timeout) return;
  scratch.assign(Count(code));
  scratch.push_back(',');
  scratch.append(self.last_error_text_);
  Report(THookSocketReason::HR_Error, scratch);
}

// The returned view points into the shared number buffer and holds only until the next Count, so
// ErrorCheck copies it at once.
std::string_view TBlockSocket::Impl::Count(int value) {
  const auto result = std::to_chars(number, number + sizeof number, value);
  return {number, static_cast<std::size_t>(result.ptr - number)};
}

void TBlockSocket::CreateSocket() {
  impl_->ClearError();
}

// A negative time counts as 0. Without a socket the value waits for ApplyOptions; closing clears
// timeout_set, so it must be given again for the next socket.
void TBlockSocket::SetTimeout(int milliseconds) {
  impl_->timeout_set = true;
  impl_->timeout_ms = milliseconds < 0 ? 0 : milliseconds;
  if (impl_->HasSocket()) impl_->ApplyTimeouts();
}

void TBlockSocket::SetWakeHandle(TSocketHandle wake) {
  impl_->wake = wake;
}

bool TBlockSocket::Impl::CreateOsSocket(bool for_ipv6) {
  TSocketHandle handle = kInvalidSocket;
  SetError(net::OpenSocket(for_ipv6, kind, handle));
  self.handle_ = handle;
  ipv6 = for_ipv6;
  // A new handle has no time-out applied yet. -1 differs from any value SetTimeout stores, so
  // ApplyTimeouts cannot take the old setting for the current one.
  applied_timeout_ms = -1;
  if (HasSocket()) ApplyOptions();
  ErrorCheck();
  // Reported even when creation failed, after any Error event; the return value tells whether
  // there is a socket.
  Report(THookSocketReason::HR_SocketCreate, for_ipv6 ? "IPv6" : "IPv4");
  return HasSocket();
}

// Failures of option settings are not reported: the socket works without them.
void TBlockSocket::Impl::ApplyOptions() {
  if (linger_set) net::SetLinger(self.handle_, linger_on, linger_seconds);
  if (timeout_set) ApplyTimeouts();
  if (ttl_set) net::SetMulticastTtl(self.handle_, ipv6, ttl);
}

void TBlockSocket::Impl::ApplyTimeouts() {
  if (applied_timeout_ms == timeout_ms) return;  // the transfer sets the same value per piece
  // The value is remembered only on success, so a failed setting is tried again at the next call.
  if (net::SetTimeouts(self.handle_, timeout_ms) == 0) applied_timeout_ms = timeout_ms;
}

// Options and the fixed destination belong to one socket, so the next one starts without them. The
// wake handle is left alone.
void TBlockSocket::Impl::ResetState() {
  ipv6 = false;
  peer_reset = false;
  bound = false;
  linger_set = false;
  timeout_set = false;
  applied_timeout_ms = -1;
  ttl_set = false;
  has_destination = false;
  destination = net::NetAddress{};
  destination_error = kErrorNoDestination;
  held.clear();
}

void TBlockSocket::CloseSocket() {
  Impl& impl = *impl_;
  // After an error the farewell is skipped and the error stays recorded for the caller to read
  // after the close.
  if (impl.IsStream() && impl.HasSocket() && last_error_code_ == 0) {
    // Tell the peer that nothing more comes, and give it a moment to say its last words.
    net::ShutdownSend(handle_);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Closing a TCP socket with unread input can send a reset, which may cost the peer data it has
    // not read yet, so waiting input is taken first. A time-out of 0 keeps each round from waiting
    // for more.
    for (int round = 0; round < kDrainLimit; ++round) {
      if (impl.held.empty() && !impl.InputWaiting()) break;
      std::string_view packet;
      bool from_held = false;
      if (!impl.ReceivePacket(0, packet, from_held)) break;
      // Held input has now been taken; left in place, it would keep the loop from seeing that
      // nothing remains.
      if (from_held) impl.held.clear();
    }
    // Errors met while draining do not count, so a socket that was free of errors is still so
    // after closing.
    impl.ClearError();
  }
  if (impl.HasSocket()) net::CloseSocket(handle_);
  handle_ = kInvalidSocket;
  impl.ResetState();
  DoStatus(THookSocketReason::HR_SocketClose, {});
}

// A datagram socket answers from the destination stored by Connect, while a stream asks the system
// for its peer. A failed query gives an empty text and leaves the recorded error unchanged.
std::string TBlockSocket::GetRemoteSinIP() const {
  if (!impl_->IsStream()) {
    return impl_->has_destination ? net::NumericText(impl_->destination) : std::string{};
  }
  net::NetAddress address;
  if (handle_ == kInvalidSocket || net::PeerAddress(handle_, address) != 0) return {};
  return net::NumericText(address);
}

int TBlockSocket::GetRemoteSinPort() const {
  if (!impl_->IsStream()) return impl_->has_destination ? impl_->destination.port : 0;
  net::NetAddress address;
  if (handle_ == kInvalidSocket || net::PeerAddress(handle_, address) != 0) return 0;
  return address.port;
}

std::string TBlockSocket::GetLocalSinIP() const {
  net::NetAddress address;
  if (handle_ == kInvalidSocket || net::LocalAddress(handle_, address) != 0) return {};
  return net::NumericText(address);
}

int TBlockSocket::GetLocalSinPort() const {
  net::NetAddress address;
  if (handle_ == kInvalidSocket || net::LocalAddress(handle_, address) != 0) return 0;
  return address.port;
}

// Start-up failure is thrown because it concerns the whole process and there is no socket object
// to record it in.
void SocketLayerStartup() {
  const std::string failure = net::StartupFailure();
  if (!failure.empty()) throw ESocketStartup(failure);
}

void SocketLayerCleanup() {
  net::Cleanup();
}

}  // namespace zelkora
