// A device's ".local" name, resolved over multicast DNS where the system's resolver knows
// nothing of it (the suite's own network has no name service at all).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "discovery/dns_name.h"
#include "discovery/local_name.h"
#include "discovery/mdns_socket.h"
#include "flash/block_socket.h"
#include "flash/run_flash.h"
#include "own_network_fixture.h"
#include "support/fd_leak_check.h"
#include "support/temp_dir.h"

namespace zelkora::testing {
namespace {

using namespace std::chrono_literals;

// Takes the events of a flash run and keeps just its log lines. A request for a password is
// answered with none.
class Lines : public IFlashEvents {
 public:
  void LogLine(std::string_view line) override { lines.emplace_back(line); }
  void Progress(int, int) override {}
  void LocalPortChosen(const std::string&) override {}
  std::optional<std::string> PasswordWanted(std::string_view) override { return std::nullopt; }

  // The lines without their time stamps.
  std::vector<std::string> Messages() const {
    std::vector<std::string> messages;
    for (const std::string& line : lines) {
      // Cuts after the second space, so "a b text here" gives "text here". With fewer than two
      // spaces find returns npos, and npos + 1 wraps to 0, which keeps the whole line.
      const auto second_space = line.find(' ', line.find(' ') + 1);
      messages.push_back(line.substr(second_space + 1));
    }
    return messages;
  }
  std::vector<std::string> lines;
};

TEST_F(OwnNetworkTest, QueryFindsTheDeviceInAnyCase) {
  StartDevice("esp8266-sim", "127.0.0.2");
  // The second name differs in case and ends in the root's dot; both spellings must give the same
  // address.
  for (const char* name : {"esp8266-sim.local", "ESP8266-Sim.LOCAL."}) {
    EXPECT_EQ(discovery::QueryLocalName(name, kWaitMs), (discovery::TIpv4{127, 0, 0, 2})) << name;
  }
}

// A board on loopback that answers each query for "board.local" with the messages it was
// given, 50 ms apart.
class ScriptedBoard {
 public:
  // The socket is opened here, not in the thread, so the board is already listening when the
  // constructor returns and a query sent right afterwards is not missed. The thread holds its own
  // copy of the answers.
  explicit ScriptedBoard(std::vector<discovery::TDnsMessage> answers) {
    std::string error;
    EXPECT_TRUE(socket_.Open(discovery::ChooseInterfaces({}), error)) << error;
    thread_ = std::thread([this, answers] {
      const auto host = discovery::DnsNameFromText("board.local");
      while (!stop_) {
        // A short wait, not an endless one: without a datagram the loop comes round to look at
        // stop_ again, which lets the destructor's join return.
        const auto datagram = socket_.Receive(20);
        if (!datagram) continue;
        const auto query = discovery::ParseDnsMessage(datagram->bytes);
        // Responses are passed over, so the board never answers an answer, its own included should
        // the group bring it back. Only the first question is compared, without regard to case.
        if (!query || query->IsResponse() || query->questions.empty() ||
            !discovery::SameDnsName(query->questions.front().name, *host)) {
          continue;
        }
        for (const discovery::TDnsMessage& answer : answers) {
          for (const auto& via : socket_.Joined())
            socket_.Send(discovery::EncodeDnsMessage(answer), via);
          // The pause follows the last message too, and stop_ is not looked at in between: a
          // script of two messages can hold the destructor for about 100 ms.
          std::this_thread::sleep_for(50ms);
        }
      }
    });
  }
  ~ScriptedBoard() {
    // Must come before the join, as the thread ends only by seeing it. The socket is destroyed
    // after this body, when nothing uses it any more.
    stop_ = true;
    thread_.join();
  }

 private:
  discovery::TMdnsSocket socket_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// An A record with the one address that LocalNameService expects. The host must be a valid name,
// since the parsed result is used unchecked; the same goes for Service.
discovery::TDnsRecord Address(const std::string& host) {
  discovery::TDnsRecord a;
  a.name = *discovery::DnsNameFromText(host);
  a.type = discovery::kTypeA;
  a.ttl = 120;
  a.address = {127, 0, 0, 5};
  return a;
}

// The instance goes into the record's name and the host into its target. The two are separate so
// that a case can let them disagree.
discovery::TDnsRecord Service(const std::string& instance, const std::string& host, int port) {
  discovery::TDnsRecord srv;
  srv.name = *discovery::DnsNameFromText(instance + "._arduino._tcp.local");
  srv.type = discovery::kTypeSrv;
  srv.ttl = 120;
  srv.port = static_cast<std::uint16_t>(port);
  srv.target = *discovery::DnsNameFromText(host);
  return srv;
}

discovery::TDnsMessage Answer(std::vector<discovery::TDnsRecord> records) {
  discovery::TDnsMessage message;
  message.flags = discovery::kFlagResponse | discovery::kFlagAuthoritative;
  message.answers = std::move(records);
  return message;
}

// The messages go out in the order given, for each query anew; the port is what the lookup must
// report once it has the address.
struct ServiceCase {
  const char* name;
  std::vector<discovery::TDnsMessage> answers;
  std::uint16_t port;  // 0: the board announces no service
};

void PrintTo(const ServiceCase& c, std::ostream* os) {
  *os << c.name;
}

class LocalNameService : public OwnNetworkTest,
                         public ::testing::WithParamInterface<ServiceCase> {};

// The port of the update service comes with the address, or a moment after it; a service that
// names another host is not this board's.
TEST_P(LocalNameService, GivesTheAnnouncedPortWithTheAddress) {
  const ScriptedBoard board(GetParam().answers);
  // Starts at a value that no case expects, so the 0 of the case without a service shows that the
  // lookup wrote it.
  std::uint16_t port = 1;
  EXPECT_EQ(discovery::QueryLocalName("board.local", kWaitMs, &port),
            (discovery::TIpv4{127, 0, 0, 5}));
  EXPECT_EQ(port, GetParam().port);
}

// "AfterTheAddress" tells apart three ways to go wrong: taking any service would give 1111,
// returning as soon as the address is there would give 0, and matching by instance or by exact
// case would miss "renamed" at "BOARD.local". Only the target host, in any case, leads to 3232.
INSTANTIATE_TEST_SUITE_P(
    Answers, LocalNameService,
    ::testing::Values(
        ServiceCase{"InOneMessage",
                    {Answer({Service("board", "board.local", 3232), Address("board.local")})},
                    3232},
        ServiceCase{"AfterTheAddress",
                    {Answer({Address("board.local"), Service("other", "other.local", 1111)}),
                     Answer({Service("renamed", "BOARD.local", 3232)})},
                    3232},
        ServiceCase{"None", {Answer({Address("board.local")})}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A lookup that fails must still set the port, here from 1 to 0.
TEST_F(OwnNetworkTest, QueryForAServiceOfANameNobodyAnswers) {
  std::uint16_t port = 1;
  EXPECT_EQ(discovery::QueryLocalName("nobody-here.local", 500, &port), std::nullopt);
  EXPECT_EQ(port, 0);
}

TEST_F(OwnNetworkTest, SocketLayerReachesTheDeviceByItsLocalName) {
  StartDevice("board-7", "127.0.0.3");
  TUDPBlockSocket socket;
  std::vector<std::string> trace;
  // Keeps the value of each finished resolution; the check below wants exactly one, with address
  // and port together.
  socket.OnStatus = [&](TBlockSocket*, THookSocketReason reason, std::string_view value) {
    if (reason == THookSocketReason::HR_ResolvingEnd) trace.emplace_back(value);
  };
  socket.Connect("board-7.local", "8266");
  EXPECT_EQ(socket.LastErrorCode(), 0) << socket.LastErrorText();
  EXPECT_EQ(socket.GetRemoteSinIP(), "127.0.0.3");
  EXPECT_EQ(trace, std::vector<std::string>{"127.0.0.3:8266"});
}

TFlashRequest RequestFor(const TempDir& dir, const std::string& address, int port) {
  const std::string image = dir.PathOf("firmware.bin");
  // The temporary stream is closed at the end of this statement, so the image is complete on disk
  // before a run opens it. The directory must outlive that run.
  std::ofstream(image, std::ios::binary) << ImageBytes(3000);
  TFlashRequest request;
  request.image_file = image;
  request.device_address = address;
  request.device_port = std::to_string(port);
  return request;
}

// A run with a token of its own, gone (with its wake handle) when this returns.
std::pair<TFlashOutcome, std::vector<std::string>> RunFor(const TempDir& dir,
                                                          const std::string& address) {
  Lines lines;
  TCancelToken cancel;
  // The port is fixed because the callers pass a name that nobody answers, so no device is ever
  // reached on it.
  const TFlashOutcome outcome = RunFlash(RequestFor(dir, address, 8266), lines, cancel);
  return {outcome, lines.Messages()};
}

TEST_F(OwnNetworkTest, FlashRunByLocalNameLogsAsByAddress) {
  const sim::DeviceSim& device = StartDevice("esp8266-sim", "127.0.0.2");
  TempDir dir;
  Lines by_name;
  TCancelToken cancel;
  const TFlashOutcome outcome =
      RunFlash(RequestFor(dir, "esp8266-sim.local", device.UdpPort()), by_name, cancel);
  ASSERT_EQ(outcome.result, TFlashResult::Updated) << ::testing::PrintToString(by_name.lines);
  Lines by_address;
  // The same device and port as before, so that the address is the only input that differs between
  // the two logs.
  RunFlash(RequestFor(dir, "127.0.0.2", device.UdpPort()), by_address, cancel);
  auto expected = by_address.Messages();
  for (std::string& line : expected) {
    if (line.rfind("Send invitation to ESP @ 127.0.0.2", 0) == 0)
      line.replace(25, 9, "esp8266-sim.local");
  }
  EXPECT_EQ(by_name.Messages(), expected);
}

TEST_F(OwnNetworkTest, NameNobodyAnswersEndsTheRunInOneLine) {
  StartDevice("esp8266-sim", "127.0.0.2");  // answers for its own name only
  // Counted with the device already running, so its descriptors are in both counts and only what
  // the run leaves open makes a difference.
  const int descriptors = OpenDescriptorCount();
  TempDir dir;
  const auto start = std::chrono::steady_clock::now();
  const auto [outcome, messages] = RunFor(dir, "nobody-here.local");
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(outcome.result, TFlashResult::Failed);
  ASSERT_EQ(messages.size(), 3u) << ::testing::PrintToString(messages);
  EXPECT_EQ(messages[1].rfind("Send invitation to ESP @ nobody-here.local with MD5[", 0), 0u);
  EXPECT_EQ(messages[2].rfind("ERROR: ", 0), 0u) << messages[2];
  EXPECT_LT(took, 10s) << "a resolution must not wait out a resolver's time-out";
  EXPECT_EQ(OpenDescriptorCount(), descriptors);
}

TEST_F(OwnNetworkTest, SlowNameServerCannotHoldTheRun) {
  // A name server that takes every query and never answers: the system's resolver alone would
  // wait for it 5 s a try, twice, before it gave up.
  if (!OwnMountsProblem().empty())
    GTEST_SKIP() << "needs mounts of its own: " << OwnMountsProblem();
  TempDir dir;
  const std::string conf = dir.PathOf("resolv.conf");
  std::ofstream(conf) << "nameserver 127.0.0.53\noptions timeout:5 attempts:2\n";
  if (::mount(conf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0)
    GTEST_SKIP() << "cannot mount over /etc/resolv.conf: " << std::strerror(errno);
  // Bound but not read during the run, so queries queue up unanswered. Were nothing bound to the
  // port, the system would refuse them at once and the resolver would have nothing to wait for.
  const int silent = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(53);
  server.sin_addr.s_addr = htonl(0x7F000035);  // 127.0.0.53
  ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&server), sizeof server), 0);

  // Taken with the silent socket open, as it still is at the last count.
  const int descriptors = OpenDescriptorCount();

  const auto start = std::chrono::steady_clock::now();
  const auto messages = RunFor(dir, "nobody-here.local").second;
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(messages.size(), 3u) << ::testing::PrintToString(messages);
  EXPECT_EQ(messages.back(), "ERROR: Host not found");
  EXPECT_LT(took, 10s) << "the run waited for the name server";

  // The lookup left behind ends once the server answers "no such name", and closes its socket.
  const auto end = std::chrono::steady_clock::now() + 10s;
  // The queries queued during the run are read here first. The poll's 100 ms limit brings the loop
  // back to the descriptor count even when no further query comes.
  while (OpenDescriptorCount() > descriptors && std::chrono::steady_clock::now() < end) {
    pollfd wait{silent, POLLIN, 0};
    if (::poll(&wait, 1, 100) <= 0) continue;
    unsigned char query[512];
    sockaddr_in from{};
    socklen_t from_size = sizeof from;
    const ssize_t n =
        ::recvfrom(silent, query, sizeof query, 0, reinterpret_cast<sockaddr*>(&from), &from_size);
    // A DNS header is 12 bytes; anything shorter has no full header to turn into an answer.
    if (n < 12) continue;
    // The query is sent back with only its flags changed: its id and question stay, by which the
    // resolver knows the reply as its own. It leaves from the bound socket, so it also comes from
    // the address that was asked.
    query[2] |= 0x80;                                 // a response
    query[3] = static_cast<unsigned char>(0x80 | 3);  // recursion available, NXDOMAIN
    ::sendto(silent, query, static_cast<std::size_t>(n), 0,
             reinterpret_cast<const sockaddr*>(&from), from_size);
  }
  EXPECT_EQ(OpenDescriptorCount(), descriptors);
  ::close(silent);
  ::umount("/etc/resolv.conf");
}

}  // namespace
}  // namespace zelkora::testing
