#pragma once

// Ports for tests: below the local ports a flash run draws (10000 to 32766) and below the
// system's range for automatic ports, so that a port a test found free is not taken by a drawn
// port or by the source port of some connection before the test uses it.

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
