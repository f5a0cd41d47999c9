#pragma once

// The tool's side of an update, played by a test: a UDP socket for the invitation and the reply,
// a TCP listener for the device's connection back, and the data connection once accepted.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "flash/image_file.h"
#include "flash/md5.h"
#include "sim/sim_net.h"

namespace zelkora::testing {

namespace net = sim::net;

// The device acknowledges what each of its read passes took, and how the network cuts an image
// into passes is the network's: true when `counts` is a run of counts that adds up to `size`.
inline bool CountsAddUpTo(std::string_view counts, std::size_t size) {
  if (counts.empty()) return size == 0;
  std::size_t number = 0;
  for (std::size_t i = 0; i < counts.size() && counts[i] >= '0' && counts[i] <= '9'; ++i) {
    number = number * 10 + static_cast<std::size_t>(counts[i] - '0');
    if (number > size) return false;
    if (number > 0 && CountsAddUpTo(counts.substr(i + 1), size - number)) return true;
  }
  return false;
}

// The counts of a whole image sent at once, then the word after them.
inline ::testing::AssertionResult CountsThen(const std::string& bytes, std::size_t size,
                                             const std::string& word) {
  if (bytes.size() >= word.size() && bytes.ends_with(word) &&
      CountsAddUpTo(std::string_view(bytes).substr(0, bytes.size() - word.size()), size)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "\"" << bytes << "\" is not counts adding up to " << size << " then \"" << word << "\"";
}

inline std::string Md5Text(const std::string& bytes) {
  Md5 md5;
  md5.Update(bytes.data(), bytes.size());
  return DigestText(md5.Finish());
}

struct Datagram {
  std::string text;
  int from_port = 0;
};

// How a read to the end of the data connection ended.
enum class End { Closed, Reset, Silent };

inline void PrintTo(End e, std::ostream* os) {
  *os << (e == End::Closed ? "closed" : e == End::Reset ? "reset" : "silent");
}

struct Tail {
  std::string bytes;
  End end = End::Silent;
};

class ToolSide {
 public:
  explicit ToolSide(const std::string& host = "127.0.0.1") {
    net::Address a;
    EXPECT_TRUE(net::MakeAddress(host, 0, &a));
    std::string error;
    udp_ = net::UdpBind(a, &error);
    listener_ = net::TcpListen(a, &error);
    EXPECT_TRUE(udp_.Valid() && listener_.Valid()) << error;
    net::Address bound;
    net::LocalAddress(listener_, &bound);
    listen_port_ = net::AddressPort(bound);
  }

  int ListenPort() const { return listen_port_; }
  void CloseListener() { listener_.Close(); }

  // The invitation the tool sends: "command port size md5" and CR LF.
  std::string InvitationFor(const std::string& image, int command = 0) const {
    return std::to_string(command) + " " + std::to_string(listen_port_) + " " +
           std::to_string(image.size()) + " " + Md5Text(image) + "\r\n";
  }

  void Send(int device_port, const std::string& text) {
    net::Address to;
    ASSERT_TRUE(net::MakeAddress("127.0.0.1", device_port, &to));
    ASSERT_TRUE(net::SendTo(udp_, text, to));
  }

  std::optional<Datagram> Reply(int timeout_ms) {
    if (net::WaitReadable(udp_, timeout_ms) != net::Wait::Ready) return std::nullopt;
    Datagram d;
    net::Address from;
    if (!net::ReceiveFrom(udp_, &d.text, &from)) return std::nullopt;
    d.from_port = net::AddressPort(from);
    return d;
  }

  // Takes the device's connection; false when none comes in time.
  bool Accept(int timeout_ms, std::string* peer_address = nullptr) {
    if (net::WaitReadable(listener_, timeout_ms) != net::Wait::Ready) return false;
    net::Address peer;
    data_ = net::Accept(listener_, &peer);
    if (peer_address) *peer_address = net::AddressText(peer);
    return data_.Valid();
  }

  void SendData(const std::string& bytes) {
    std::string error;
    ASSERT_TRUE(net::SendAll(data_, bytes, &error)) << error;
  }

  // What arrives next on the data connection, within timeout_ms; empty when nothing does.
  std::string NextBytes(int timeout_ms) {
    if (net::WaitReadable(data_, timeout_ms) != net::Wait::Ready) return {};
    char buffer[256];
    std::string error;
    const int n = net::Receive(data_, buffer, sizeof buffer, &error);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
  }

  // Reads until n bytes have come or timeout_ms has passed without a byte; counts the reads.
  std::string Collect(std::size_t n, int timeout_ms, int* reads = nullptr) {
    std::string bytes;
    while (bytes.size() < n) {
      const std::string more = NextBytes(timeout_ms);
      if (more.empty()) break;
      bytes += more;
      if (reads) ++*reads;
    }
    return bytes;
  }

  // Everything the device still sends, and how the connection ended.
  Tail ReadToEnd(int timeout_ms = 3000) {
    Tail tail;
    char buffer[4096];
    for (;;) {
      if (net::WaitReadable(data_, timeout_ms) != net::Wait::Ready) return tail;
      std::string error;
      const int n = net::Receive(data_, buffer, sizeof buffer, &error);
      if (n > 0) {
        tail.bytes.append(buffer, static_cast<std::size_t>(n));
        continue;
      }
      tail.end = n == net::kPeerClosed ? End::Closed : End::Reset;
      return tail;
    }
  }

  const net::Socket& Data() const { return data_; }
  void CloseData() { data_.Close(); }
  void ResetData() { net::CloseWithReset(data_); }

 private:
  net::Socket udp_;
  net::Socket listener_;
  net::Socket data_;
  int listen_port_ = 0;
};

}  // namespace zelkora::testing
