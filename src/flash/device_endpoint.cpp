#include "flash/device_endpoint.h"

#include <string_view>

#include "flash/block_socket.h"

namespace zelkora {

std::string DeviceEndpoint(const std::string& address, const std::string& port) {
  // A datagram connect resolves as the run's own does and sends nothing.
  TUDPBlockSocket socket;
  socket.Connect(address, port);
  std::string ip = socket.GetRemoteSinIP();
  if (ip.empty()) return {};
  constexpr std::string_view kMappedIpv4 = "::ffff:";
  if (ip.starts_with(kMappedIpv4) && ip.find('.') != std::string::npos) {
    ip.erase(0, kMappedIpv4.size());
  }
  return ip + " " + std::to_string(socket.GetRemoteSinPort());
}

}  // namespace zelkora
