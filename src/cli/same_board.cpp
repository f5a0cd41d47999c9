#include "cli/same_board.h"

#include <map>

#include "flash/block_socket.h"

namespace zelkora::cli {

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

std::vector<std::optional<std::size_t>> SameBoardAs(const std::vector<std::string>& endpoints) {
  std::vector<std::optional<std::size_t>> same(endpoints.size());
  std::map<std::string, std::size_t> first;
  for (std::size_t i = 0; i < endpoints.size(); ++i) {
    if (endpoints[i].empty()) continue;
    const auto [at, added] = first.emplace(endpoints[i], i);
    if (!added) same[i] = at->second;
  }
  return same;
}

}  // namespace zelkora::cli
