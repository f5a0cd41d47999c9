/*
 * Moves the calling thread into a network namespace of its own and readies the loopback there for
 * multicast. EnterOwnNetwork runs the steps in order, going on only while the problem text is
 * empty, and keeps the outcome in function-local strings that the query functions return by
 * reference. An empty string means success; before the call they read "not entered".
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "own_network.h"

namespace zelkora::testing {
namespace {

std::string& Problem() {
  static std::string problem = "not entered";
  return problem;
}

std::string& MountsProblem() {
  static std::string problem = "not entered";
  return problem;
}

// Reads errno, so call it straight after the failing call, before anything else can overwrite it.
std::string Why(const char* step) {
  return std::string(step) + ": " + std::strerror(errno);
}

bool Write(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  // Flushing here makes a write that the kernel refuses show in the result; in the destructor the
  // error would be lost.
  return static_cast<bool>(out.flush());
}

// Root makes the namespace itself; anyone else, where the system allows it, inside a user
// namespace of its own in which it is root.
std::string Unshare() {
  if (::unshare(CLONE_NEWNET) == 0) return {};
  if (errno != EPERM) return Why("unshare(CLONE_NEWNET)");
  // Taken before the new user namespace exists: inside it, until a map is written, these calls
  // return the overflow id.
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
    return Why("unshare(CLONE_NEWUSER|CLONE_NEWNET)");
  // The order matters: without privilege outside, gid_map can be written only after setgroups is
  // denied. A map line is inside id, outside id, count, so uid 1000 gives "0 1000 1".
  if (!Write("/proc/self/setgroups", "deny") ||
      !Write("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n") ||
      !Write("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n")) {
    return "cannot map the user into its namespace";
  }
  return {};
}

std::string LoopbackWithMulticast() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Why("socket");
  std::string problem;
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  if (::ioctl(fd, SIOCGIFFLAGS, &request) != 0) {
    problem = Why("SIOCGIFFLAGS lo");
  } else {
    // The loopback of a new namespace starts down; the flags just read are kept and these two
    // added.
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_MULTICAST);
    if (::ioctl(fd, SIOCSIFFLAGS, &request) != 0) problem = Why("SIOCSIFFLAGS lo");
  }
  if (problem.empty()) {
    rtentry route{};
    char device[] = "lo";
    auto* destination = reinterpret_cast<sockaddr_in*>(&route.rt_dst);
    auto* mask = reinterpret_cast<sockaddr_in*>(&route.rt_genmask);
    destination->sin_family = AF_INET;
    destination->sin_addr.s_addr = htonl(0xE0000000);  // 224.0.0.0
    mask->sin_family = AF_INET;
    mask->sin_addr.s_addr = htonl(0xF0000000);  // /4
    route.rt_flags = RTF_UP;
    route.rt_dev = device;
    // A route that is already there counts as success.
    if (::ioctl(fd, SIOCADDRT, &route) != 0 && errno != EEXIST) problem = Why("SIOCADDRT");
  }
  ::close(fd);
  return problem;
}

}  // namespace

void EnterOwnNetwork() {
  std::string problem = Unshare();
  if (problem.empty()) problem = LoopbackWithMulticast();
  if (problem.empty()) ::setenv("ZELKORA_FLASH_MDNS_INTERFACES", "lo", 1);
  Problem() = problem;
  // Mounts made here must never reach the system's: nothing is shared back.
  MountsProblem() = !problem.empty() ? problem
                    : ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
                        ? Why("making the suite's mounts private")
                        : std::string();
}

const std::string& OwnNetworkProblem() {
  return Problem();
}

const std::string& OwnMountsProblem() {
  return MountsProblem();
}

}  // namespace zelkora::testing
