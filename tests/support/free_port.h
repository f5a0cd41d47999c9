#pragma once

// Ports for tests that the system chooses among those free at the moment. It takes them from
// its range for automatic ports (32768 and up on Linux, 49152 and up on Windows), above the
// local ports a flash run draws (10000 to 32766), so test programs running side by side neither
// meet each other nor a drawn port.

#include <string>

#include "flash/block_socket.h"

namespace zelkora::testing {

// Binds the socket to a port of the system's choice on `ip` and returns it; 0, with a test
// failure, when the bind fails.
int BindFreePort(TBlockSocket& sock, const std::string& ip = "127.0.0.1");

// A TCP port that nothing is bound to right now on any local address; the port is not held.
int UnusedPort();

// Waits until a listener could take the TCP port on every local address, the way a flash run
// binds it; false when the port is still taken after `timeout_ms`.
bool WaitUntilFree(int port, int timeout_ms);

}  // namespace zelkora::testing
