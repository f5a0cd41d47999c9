/*
 * Creates a tap interface, configures it, and writes hand-built Ethernet frames to its descriptor,
 * which the kernel receives as if they had come over the link. The constructor goes step by step
 * and stops at the first failure, leaving the reason in problem_ and fd_ at -1. Injection and
 * destruction both go by fd_, so after a failed construction the one returns false and the other
 * closes nothing.
 */
#include "tap_interface.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include "discovery/mdns_socket.h"

namespace zelkora::testing {
namespace {

// Reads errno, so it must run before another call can change it; Configure builds its text before
// closing its socket for that reason.
std::string Why(const char* step) {
  return std::string(step) + ": " + std::strerror(errno);
}

bool Write(const char* path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  // The stream buffers, so a refusal by the kernel shows up at the flush; a failed open also ends
  // here as false.
  return static_cast<bool>(out.flush());
}

ifreq Request() {
  ifreq request{};
  // The struct starts zeroed and at most IFNAMSIZ - 1 bytes are copied, so the name stays
  // terminated.
  std::strncpy(request.ifr_name, TapInterface::kName, IFNAMSIZ - 1);
  return request;
}

bool SetAddress(int fd, unsigned long which, const discovery::TIpv4& address) {
  ifreq request = Request();
  sockaddr_in in{};
  in.sin_family = AF_INET;
  // The address bytes are already in network order and go in without conversion.
  std::memcpy(&in.sin_addr, address.data(), address.size());
  std::memcpy(&request.ifr_addr, &in, sizeof in);
  return ::ioctl(fd, which, &request) == 0;
}

std::string Configure() {
  // This socket is just a handle for the interface ioctls; no datagram passes through it.
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Why("socket");
  std::string problem;
  ifreq flags = Request();
  if (!SetAddress(fd, SIOCSIFADDR, TapInterface::kOwnAddress)) {
    problem = Why("SIOCSIFADDR");
  } else if (!SetAddress(fd, SIOCSIFNETMASK, {255, 255, 255, 0})) {
    problem = Why("SIOCSIFNETMASK");
  } else if (::ioctl(fd, SIOCGIFFLAGS, &flags) != 0) {
    problem = Why("SIOCGIFFLAGS");
  } else {
    // SIOCSIFFLAGS replaces the flags as a whole, so the new ones are added to those just read.
    flags.ifr_flags = static_cast<short>(flags.ifr_flags | IFF_UP | IFF_MULTICAST);
    if (::ioctl(fd, SIOCSIFFLAGS, &flags) != 0) problem = Why("SIOCSIFFLAGS");
  }
  ::close(fd);
  return problem;
}

// Writes the high byte first, as network headers need: 0x0800 becomes 08 00.
void Put16(std::vector<std::uint8_t>& out, std::size_t at, unsigned value) {
  out[at] = static_cast<std::uint8_t>(value >> 8);
  out[at + 1] = static_cast<std::uint8_t>(value);
}

}  // namespace

TapInterface::TapInterface() {
  // With early demultiplexing on, Linux handed the datagrams that come in here to one socket
  // on port 5353, at times a simulated device's that had joined the group on loopback only,
  // not the browse's that had joined it here. The setting is the suite's network's own.
  if (!Write("/proc/sys/net/ipv4/udp_early_demux", "0")) {
    problem_ = "cannot switch off udp_early_demux";
    return;
  }
  fd_ = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC);
  if (fd_ < 0) {
    problem_ = Why("open /dev/net/tun");
    return;
  }
  ifreq request = Request();
  // IFF_TAP exchanges whole Ethernet frames, and IFF_NO_PI drops the extra packet header, so a
  // frame starts at its MAC addresses.
  request.ifr_flags = IFF_TAP | IFF_NO_PI;
  if (::ioctl(fd_, TUNSETIFF, &request) != 0) {
    problem_ = Why("TUNSETIFF");
  } else {
    problem_ = Configure();
  }
  if (!problem_.empty()) {
    ::close(fd_);
    // Keeps the destructor from closing the descriptor a second time.
    fd_ = -1;
  }
}

TapInterface::~TapInterface() {
  if (fd_ >= 0) ::close(fd_);
}

bool TapInterface::InjectMdns(std::span<const std::uint8_t> message) {
  if (fd_ < 0) return false;
  constexpr std::size_t kEthernet = 14, kIp = 20, kUdp = 8;
  std::vector<std::uint8_t> frame(kEthernet + kIp + kUdp);
  // To the group's MAC address, from a made-up one; IPv4.
  const std::uint8_t macs[12] = {0x01, 0x00, 0x5e, 0x00, 0x00, 0xfb,
                                 0x02, 0x00, 0x00, 0x00, 0x00, 0x02};
  std::memcpy(frame.data(), macs, sizeof macs);
  Put16(frame, 12, 0x0800);

  std::uint8_t* ip = frame.data() + kEthernet;
  ip[0] = 0x45;  // version 4, 20-byte header
  // The IP length leaves out the Ethernet header: a 100-byte message gives 20 + 8 + 100 = 128.
  Put16(frame, kEthernet + 2, static_cast<unsigned>(kIp + kUdp + message.size()));
  ip[8] = 255;  // the time to live multicast DNS sends with
  ip[9] = IPPROTO_UDP;
  std::memcpy(ip + 12, kPeerAddress.data(), 4);
  std::memcpy(ip + 16, discovery::kMdnsGroup.data(), 4);
  // The checksum field must still be zero while the header is summed. Carries are folded back in,
  // so 0x1FFFE becomes 0xFFFE + 1 = 0xFFFF, and the complement is stored.
  unsigned sum = 0;
  for (std::size_t i = 0; i < kIp; i += 2)
    sum += static_cast<unsigned>(ip[i] << 8 | ip[i + 1]);
  while (sum > 0xFFFF)
    sum = (sum & 0xFFFF) + (sum >> 16);
  Put16(frame, kEthernet + 10, ~sum & 0xFFFF);

  const std::size_t udp = kEthernet + kIp;
  Put16(frame, udp, discovery::kMdnsPort);
  Put16(frame, udp + 2, discovery::kMdnsPort);
  Put16(frame, udp + 4, static_cast<unsigned>(kUdp + message.size()));  // checksum 0: none
  frame.insert(frame.end(), message.begin(), message.end());
  // The tap device takes one frame per write, so header and message must go out in a single call.
  return ::write(fd_, frame.data(), frame.size()) == static_cast<ssize_t>(frame.size());
}

}  // namespace zelkora::testing
