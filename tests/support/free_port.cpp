#include "support/free_port.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "flash/net_platform.h"

namespace zelkora::testing {

int BindFreePort(TBlockSocket& sock, const std::string& ip) {
  // The socket layer takes no port 0, so the system's choice comes from a probe; another
  // program may take that port in between, hence a few tries.
  for (int attempt = 0; attempt < 20; ++attempt) {
    const int port = UnusedPort();
    if (port == 0) break;
    sock.Bind(ip, std::to_string(port));
    if (sock.LastErrorCode() == 0) return port;
  }
  ADD_FAILURE() << "no free port on " << ip << ": " << sock.LastErrorText();
  return 0;
}

int UnusedPort() {
  // The wildcard address conflicts with a bind to any other one, so the port is free on all.
  net::NetAddress any;
  TSocketHandle probe = kInvalidSocket;
  if (net::OpenSocket(false, net::SocketKind::Stream, probe) != 0) return 0;
  int port = 0;
  if (net::Bind(probe, net::SocketKind::Stream, any) == 0 && net::LocalAddress(probe, any) == 0)
    port = any.port;
  net::CloseSocket(probe);
  return port;
}

bool WaitUntilFree(int port, int timeout_ms) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point until = Clock::now() + std::chrono::milliseconds(timeout_ms);
  net::NetAddress any;
  any.port = static_cast<std::uint16_t>(port);
  for (;;) {
    TSocketHandle probe = kInvalidSocket;
    if (net::OpenSocket(false, net::SocketKind::Stream, probe) != 0) return false;
    const bool free =
        net::Bind(probe, net::SocketKind::Stream, any) == 0 && net::Listen(probe) == 0;
    net::CloseSocket(probe);
    if (free) return true;
    if (Clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace zelkora::testing
