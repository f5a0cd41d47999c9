// Bind and connect: resolution, socket creation and the operation itself.

#include "flash/block_socket_impl.h"

namespace zelkora {

void TBlockSocket::Bind(const std::string& ip, const std::string& port) {
  Impl& impl = *impl_;
  impl.ClearError();
  const std::string passed = ip + ":" + port;
  DoStatus(THookSocketReason::HR_ResolvingBegin, passed);
  net::NetAddress address;
  const std::int32_t resolved = impl.Resolve(ip, port, /*passive=*/true, address);
  impl.ReportResolved(resolved, address);
  impl.SetError(resolved);
  if (resolved == 0 && (impl.HasSocket() || impl.CreateOsSocket(address.ipv6))) {
    impl.SetError(net::Bind(handle_, impl.kind, address));
    if (last_error_code_ == 0) impl.bound = true;
  }
  impl.ErrorCheck();
  DoStatus(THookSocketReason::HR_Bind, passed);
}

void TBlockSocket::Connect(const std::string& ip, const std::string& port) {
  Impl& impl = *impl_;
  impl.ClearError();
  const std::string passed = ip + ":" + port;
  DoStatus(THookSocketReason::HR_ResolvingBegin, passed);
  net::NetAddress address;
  const std::int32_t resolved = impl.Resolve(ip, port, /*passive=*/false, address);
  impl.ReportResolved(resolved, address);
  impl.SetError(resolved);

  if (impl.IsStream()) {
    if (resolved == 0 && (impl.HasSocket() || impl.CreateOsSocket(address.ipv6))) {
      impl.SetError(net::Connect(handle_, address));
    }
    impl.ErrorCheck();
    DoStatus(THookSocketReason::HR_Connect, passed);
    return;
  }

  // A datagram connect only fixes the peer. Its socket is created even for an address that
  // could not be resolved, and that creation decides the error state; why there is no usable
  // peer shows at the first send.
  if (!impl.HasSocket()) {
    impl.ClearError();
    impl.CreateOsSocket(resolved == 0 && address.ipv6);
  }
  impl.has_destination = false;
  impl.destination = net::NetAddress{};
  impl.destination_error = resolved;
  if (resolved == 0 && impl.HasSocket()) {
    // The system's own connect: replies then come only from the device's address and port.
    impl.destination_error = net::Connect(handle_, address);
    if (impl.destination_error == 0) {
      impl.has_destination = true;
      impl.destination = address;
    }
  }
  DoStatus(THookSocketReason::HR_Connect, passed);
}

}  // namespace zelkora
