/*
 * Drives the multicast DNS socket through the POSIX socket calls. Open must succeed before Send
 * and Receive do anything; until then, and after Close, the handle is -1 and both refuse. One
 * descriptor serves all joined interfaces: Send picks the outgoing one for each message, and
 * Receive reports, where the system tells it, which one a datagram came in on. A failed Open
 * leaves the object closed and ready for another try.
 */
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "discovery/mdns_socket.h"

namespace zelkora::discovery {
namespace {

in_addr InAddr(const TIpv4& address) {
  in_addr out{};
  // TIpv4 holds its bytes in network order, as in_addr does, so they are copied without swapping.
  std::memcpy(&out, address.data(), address.size());
  return out;
}

// The result is dropped: Open carries on without an option the system refuses.
void SetOption(int fd, int level, int name, int value) {
  ::setsockopt(fd, level, name, &value, sizeof value);
}

std::string Reason() {
  // Reads errno, so it has to run before any other system call, Close included, can overwrite it.
  return std::strerror(errno);
}

}  // namespace

TMdnsSocket::~TMdnsSocket() {
  Close();
}

void TMdnsSocket::Close() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  // With the handle back at -1, a second Close, such as the destructor's, does not close a
  // descriptor number that may by then belong to something else.
  handle_ = -1;
  joined_.clear();
}

bool TMdnsSocket::Open(const std::vector<TNetInterface>& interfaces, std::string& error) {
  // Opening again starts afresh; otherwise the old descriptor would leak and joined_ would keep
  // stale interfaces.
  Close();
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = "cannot open a UDP socket: " + Reason();
    return false;
  }
  // Stored at once, so that Close on the failure paths below finds the descriptor.
  handle_ = fd;
  // Shared with the system's responder and with every other browser on this machine.
  SetOption(fd, SOL_SOCKET, SO_REUSEADDR, 1);
#if defined(SO_REUSEPORT)
  // Like SO_REUSEADDR, this has to be set before bind to have an effect on it.
  SetOption(fd, SOL_SOCKET, SO_REUSEPORT, 1);
#endif
#if defined(IP_MULTICAST_ALL)
  // Only the groups this socket joined, on the interfaces it joined them on.
  SetOption(fd, IPPROTO_IP, IP_MULTICAST_ALL, 0);
#endif
#if defined(IP_PKTINFO)
  // Has the system attach the destination and the interface to each datagram; Receive reads them
  // from the control data.
  SetOption(fd, IPPROTO_IP, IP_PKTINFO, 1);
#endif
  // These two are single bytes because BSD systems expect that size for them, so they do not go
  // through SetOption, which passes an int.
  const unsigned char ttl = 255;  // multicast DNS wants it, and receivers check it
  const unsigned char loop = 1;   // a responder on this machine hears the query
  ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
  ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop);

  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(kMdnsPort);
  // Bound to no single address, so that datagrams sent to the group and to the machine itself both
  // arrive.
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    error = "cannot use UDP port 5353: " + Reason();
    Close();
    return false;
  }
  std::string join_error;
  for (const TNetInterface& via : interfaces) {
    ip_mreq membership{};
    membership.imr_multiaddr = InAddr(kMdnsGroup);
    membership.imr_interface = InAddr(via.address);
    // One interface that cannot join does not stop the others. Only the first failure is kept, and
    // it is reported only if none joined.
    if (::setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership) == 0) {
      joined_.push_back(via);
    } else if (join_error.empty()) {
      join_error = "cannot join 224.0.0.251 on " + via.name + ": " + Reason();
    }
  }
  if (joined_.empty()) {
    error = interfaces.empty() ? "no network interface to use" : join_error;
    Close();
    return false;
  }
  return true;
}

bool TMdnsSocket::Send(std::span<const std::uint8_t> message, const TNetInterface& via) {
  if (handle_ < 0) return false;
  const int fd = static_cast<int>(handle_);
  const in_addr out_of = InAddr(via.address);
  // The outgoing interface is a setting of the socket, not of the message, so it is set anew
  // before each send; otherwise the message would leave by the interface used last.
  if (::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &out_of, sizeof out_of) != 0) return false;
  sockaddr_in group{};
  group.sin_family = AF_INET;
  group.sin_port = htons(kMdnsPort);
  group.sin_addr = InAddr(kMdnsGroup);
  const ssize_t sent = ::sendto(fd, message.data(), message.size(), 0,
                                reinterpret_cast<const sockaddr*>(&group), sizeof group);
  return sent == static_cast<ssize_t>(message.size());
}

std::optional<TDatagram> TMdnsSocket::Receive(int timeout_ms) {
  if (handle_ < 0) return std::nullopt;
  const int fd = static_cast<int>(handle_);
  pollfd entry{fd, POLLIN, 0};
  // A timeout and an interrupted or failed wait look the same to the caller, which goes by its own
  // deadline and calls again.
  if (::poll(&entry, 1, timeout_ms) <= 0) return std::nullopt;
  if ((entry.revents & POLLIN) == 0) {
    // A pending error is taken, so that the next wait waits again.
    int pending = 0;
    socklen_t size = sizeof pending;
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &size);
    return std::nullopt;
  }

  TDatagram datagram;
  datagram.bytes.resize(9000);  // the largest message multicast DNS allows
  sockaddr_in from{};
  iovec part{datagram.bytes.data(), datagram.bytes.size()};
  // Aligned for cmsghdr because the CMSG macros read the headers in place.
  alignas(cmsghdr) unsigned char control[256];
  msghdr header{};
  header.msg_name = &from;
  header.msg_namelen = sizeof from;
  header.msg_iov = &part;
  header.msg_iovlen = 1;
  header.msg_control = control;
  header.msg_controllen = sizeof control;
  // Linux may report a datagram as readable and then discard it for a bad checksum. Without
  // MSG_DONTWAIT this call would then block past timeout_ms.
  const ssize_t received = ::recvmsg(fd, &header, MSG_DONTWAIT);
  // A cut datagram would be read as a whole message: it is dropped instead.
  if (received < 0 || (header.msg_flags & MSG_TRUNC) != 0) return std::nullopt;
  // Cut to what arrived, since the parser takes the size of bytes as the end of the message.
  datagram.bytes.resize(static_cast<std::size_t>(received));
  std::memcpy(datagram.source.data(), &from.sin_addr, datagram.source.size());
  datagram.source_port = ntohs(from.sin_port);
#if defined(IP_PKTINFO)
  // If the system attached no such item, to_group stays true and interface_index stays 0.
  for (cmsghdr* item = CMSG_FIRSTHDR(&header); item != nullptr; item = CMSG_NXTHDR(&header, item)) {
    if (item->cmsg_level != IPPROTO_IP || item->cmsg_type != IP_PKTINFO) continue;
    in_pktinfo info{};
    // Copied out because the data behind a control header need not be aligned for in_pktinfo.
    std::memcpy(&info, CMSG_DATA(item), sizeof info);
    TIpv4 to{};
    std::memcpy(to.data(), &info.ipi_addr, to.size());
    // The address is the datagram's destination: one sent straight to this machine instead of the
    // group gives false.
    datagram.to_group = to == kMdnsGroup;
    datagram.interface_index = static_cast<std::uint32_t>(info.ipi_ifindex);
  }
#endif
  return datagram;
}

}  // namespace zelkora::discovery
