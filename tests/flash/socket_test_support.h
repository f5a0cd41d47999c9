#pragma once

// Helpers for the socket tests: a recorder of status events and loopback socket pairs.
// Every socket here is bound to or connected to 127.0.0.1 only.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "flash/block_socket.h"
#include "support/free_port.h"

namespace zelkora::testing {

inline const std::string kLoopback = "127.0.0.1";

// Records each status event as "Reason:: value", the way a trace line ends.
class StatusTrace {
 public:
  void Attach(TBlockSocket& sock) {
    sock.OnStatus = [this](TBlockSocket*, THookSocketReason reason, std::string_view value) {
      lines_.push_back(std::string(ReasonName(reason)) + ":: " + std::string(value));
    };
  }
  // The lines recorded since the last call.
  std::vector<std::string> Take() {
    std::vector<std::string> lines;
    lines.swap(lines_);
    return lines;
  }

 private:
  std::vector<std::string> lines_;
};

// A connected TCP pair: `client` connected, `server` adopted from the listener's accept.
struct TcpPair {
  TTCPBlockSocket listener;
  TTCPBlockSocket client;
  TTCPBlockSocket server;
  int port = 0;

  TcpPair() {
    port = BindFreePort(listener);
    listener.Listen();
    client.Connect(kLoopback, std::to_string(port));
    EXPECT_EQ(client.LastErrorCode(), 0) << client.LastErrorText();
    server.Adopt(listener.Accept());
    EXPECT_NE(server.Socket(), kInvalidSocket);
  }
};

// Two UDP sockets that have each other as their destination.
struct UdpPair {
  TUDPBlockSocket peer;
  TUDPBlockSocket sock;

  UdpPair() {
    const int peer_port = BindFreePort(peer);
    sock.Connect(kLoopback, std::to_string(peer_port));
    peer.Connect(kLoopback, std::to_string(sock.GetLocalSinPort()));
    EXPECT_EQ(sock.LastErrorCode(), 0) << sock.LastErrorText();
    EXPECT_EQ(peer.LastErrorCode(), 0) << peer.LastErrorText();
  }
};

}  // namespace zelkora::testing
