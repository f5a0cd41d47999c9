#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zelkora::cli {

// Where a run to this address and port sends its invitation: the numeric address and port as
// the run resolves them ("127.0.0.2 8266" for "0x7f000002" at 8266, a ".local" name over
// multicast DNS); empty when they do not resolve. An IPv4 address written as IPv6
// ("::ffff:127.0.0.2") is the IPv4 board.
std::string DeviceEndpoint(const std::string& address, const std::string& port);

// For each endpoint, the first earlier one that is the same board; none for the first of each
// and for an empty endpoint (that run reports its own failure).
std::vector<std::optional<std::size_t>> SameBoardAs(const std::vector<std::string>& endpoints);

}  // namespace zelkora::cli
