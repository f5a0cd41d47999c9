#include "discovery/mdns_socket.h"

#include <algorithm>

namespace zelkora::discovery {
namespace {

constexpr int kLargestMessage = 9000;  // the largest message multicast DNS allows

net::NetAddress Endpoint(const TIpv4& address, std::uint16_t port) {
  net::NetAddress out;
  std::copy(address.begin(), address.end(), out.bytes.begin());
  out.port = port;
  return out;
}

}  // namespace

TMdnsSocket::~TMdnsSocket() {
  Close();
}

void TMdnsSocket::Close() {
  net::CloseSocket(handle_);
  handle_ = kInvalidSocket;
  joined_.clear();
}

bool TMdnsSocket::Open(const std::vector<net::TNetInterface>& interfaces, std::string& error) {
  Close();
  if (const std::int32_t code = net::OpenSocket(false, net::SocketKind::Datagram, handle_);
      code != 0) {
    error = "cannot open a UDP socket: " + net::SystemErrorText(code);
    return false;
  }
  // Shared with the system's responder and with every other browser on this machine.
  net::SharePort(handle_);
  net::SetMulticastTtl(handle_, false, 255);  // multicast DNS wants it, and receivers check it
  net::SetMulticastLoop(handle_, true);       // a responder on this machine hears the query
  if (const std::int32_t code =
          net::Bind(handle_, net::SocketKind::Datagram, Endpoint({0, 0, 0, 0}, kMdnsPort));
      code != 0) {
    error = "cannot use UDP port 5353: " + net::SystemErrorText(code);
    Close();
    return false;
  }
  std::string join_error;
  for (const net::TNetInterface& via : interfaces) {
    if (const std::int32_t code = net::JoinGroup(handle_, kMdnsGroup, via.address); code == 0) {
      joined_.push_back(via);
    } else if (join_error.empty()) {
      join_error = "cannot join 224.0.0.251 on " + via.name + ": " + net::SystemErrorText(code);
    }
  }
  if (joined_.empty()) {
    error = interfaces.empty() ? "no network interface to use" : join_error;
    Close();
    return false;
  }
  return true;
}

bool TMdnsSocket::Send(std::span<const std::uint8_t> message, const net::TNetInterface& via) {
  if (handle_ == kInvalidSocket) return false;
  if (net::SetMulticastInterface(handle_, via.address) != 0) return false;
  int sent = 0;
  return net::SendTo(handle_, reinterpret_cast<const char*>(message.data()),
                     static_cast<int>(message.size()), Endpoint(kMdnsGroup, kMdnsPort),
                     sent) == 0 &&
         sent == static_cast<int>(message.size());
}

std::optional<TDatagram> TMdnsSocket::Receive(int timeout_ms) {
  if (handle_ == kInvalidSocket) return std::nullopt;
  bool ready = false;
  if (net::WaitReadable(handle_, timeout_ms, ready) != 0 || !ready) return std::nullopt;
  TDatagram datagram;
  datagram.bytes.resize(kLargestMessage);
  int received = 0;
  net::DatagramInfo info;
  // A pending error is taken by the receive, so that the next wait waits again; a cut datagram
  // would be read as a whole message: it is dropped instead.
  if (net::ReceiveDatagram(handle_, reinterpret_cast<char*>(datagram.bytes.data()),
                           static_cast<int>(datagram.bytes.size()), received, info) != 0 ||
      info.truncated) {
    return std::nullopt;
  }
  datagram.bytes.resize(static_cast<std::size_t>(received));
  std::copy_n(info.from.bytes.begin(), datagram.source.size(), datagram.source.begin());
  datagram.source_port = info.from.port;
  datagram.to_group = !info.destination_known || info.destination == kMdnsGroup;
  datagram.interface_index = info.interface_index;
  return datagram;
}

}  // namespace zelkora::discovery
