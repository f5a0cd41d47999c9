#include "support/free_port.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "net/net_platform.h"

namespace zelkora::testing {

namespace {
constexpr int kLowestPort = 2000;
constexpr int kDrawnPorts = 10000;  // a flash run draws from here up
}  // namespace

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
  // Below the ports a run draws (10000 and up) and far below the system's automatic ports, so
  // neither a drawn port nor the source port of some connection can take it meanwhile; picked
  // at random, so that test programs side by side rarely probe the same one.
  static std::mt19937 draws{std::random_device{}()};
  for (int attempt = 0; attempt < 200; ++attempt) {
    net::NetAddress any;  // the wildcard conflicts with a bind to any address: free on all
    any.port = static_cast<std::uint16_t>(kLowestPort + draws() % (kDrawnPorts - kLowestPort));
    TSocketHandle probe = kInvalidSocket;
    if (net::OpenSocket(false, net::SocketKind::Stream, probe) != 0) return 0;
    const bool free = net::Bind(probe, net::SocketKind::Stream, any) == 0;
    net::CloseSocket(probe);
    if (free) return any.port;
  }
  return 0;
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
