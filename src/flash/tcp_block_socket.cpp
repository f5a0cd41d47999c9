// The stream socket's own operations: linger, listen, accept and taking a connection over.

#include "flash/block_socket_impl.h"

namespace zelkora {

TTCPBlockSocket::TTCPBlockSocket() : TBlockSocket(kStreamSocketType) {}

void TTCPBlockSocket::SetLinger(bool enable, int milliseconds) {
  impl_->linger_set = true;
  impl_->linger_on = enable;
  impl_->linger_seconds = milliseconds > 0 ? milliseconds / 1000 : 0;  // whole seconds only
  if (impl_->HasSocket()) net::SetLinger(handle_, enable, impl_->linger_seconds);
}

void TTCPBlockSocket::Listen() {
  impl_->ClearError();
  // Some systems let an unbound socket listen on a port of their choice; a listener whose bind
  // failed must fail here instead.
  impl_->SetError(impl_->HasSocket() && impl_->bound ? net::Listen(handle_)
                                                     : kSocketInvalidArgument);
  impl_->ErrorCheck();
  DoStatus(THookSocketReason::HR_Listen, {});
}

bool TTCPBlockSocket::WaitForConnection(int timeout_ms) {
  if (!impl_->HasSocket()) return false;
  bool ready = false;
  return impl_->WaitForInput(timeout_ms > 0 ? timeout_ms : 0, ready) == 0 && ready;
}

TSocketHandle TTCPBlockSocket::Accept() {
  impl_->ClearError();
  TSocketHandle accepted = kInvalidSocket;
  impl_->SetError(impl_->HasSocket() ? net::Accept(handle_, accepted) : kErrorNoSocket);
  impl_->ErrorCheck();
  DoStatus(THookSocketReason::HR_Accept, {});
  return accepted;
}

void TTCPBlockSocket::Adopt(TSocketHandle handle) {
  if (impl_->HasSocket() && handle_ != handle) net::CloseSocket(handle_);
  handle_ = handle;
  impl_->bound = false;
  impl_->held.clear();
  impl_->applied_timeout_ms = -1;
  net::NetAddress local;
  impl_->ipv6 = impl_->HasSocket() && net::LocalAddress(handle_, local) == 0 && local.ipv6;
  if (impl_->HasSocket()) impl_->ApplyOptions();
}

std::string TTCPBlockSocket::PeerAddressOf(TSocketHandle handle) {
  net::NetAddress address;
  if (handle == kInvalidSocket || net::PeerAddress(handle, address) != 0) return {};
  return net::NumericText(address);
}

void TTCPBlockSocket::CloseHandle(TSocketHandle handle) {
  net::CloseSocket(handle);
}

}  // namespace zelkora
