#pragma once

#include <string>

namespace zelkora {

// Where a run to this address and port sends its invitation: the numeric address and port as
// the run resolves them ("127.0.0.2 8266" for "0x7f000002" at 8266, a ".local" name over
// multicast DNS); empty when they do not resolve. An IPv4 address written as IPv6
// ("::ffff:127.0.0.2") is the IPv4 board.
std::string DeviceEndpoint(const std::string& address, const std::string& port);

}  // namespace zelkora
