// The datagram socket's own option.

#include "flash/block_socket_impl.h"

namespace zelkora {

TUDPBlockSocket::TUDPBlockSocket() : TBlockSocket(kDatagramSocketType) {}

void TUDPBlockSocket::SetMulticastTTL(int ttl) {
  impl_->ttl_set = true;
  impl_->ttl = ttl;
  if (impl_->HasSocket()) net::SetMulticastTtl(handle_, impl_->ipv6, ttl);
}

}  // namespace zelkora
