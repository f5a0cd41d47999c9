// Error texts, and the errors that operations record and report.

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "flash/block_socket.h"
#include "socket_test_support.h"

namespace zelkora::testing {
namespace {

using Lines = std::vector<std::string>;

// The text is compared whole, so each entry fixes spelling, capitals and punctuation. An empty
// text is an expectation too: code 0 has no description.
struct TextCase {
  std::int32_t code;
  const char* text;
};

// Failure lines show the case, not the struct's bytes.
void PrintTo(const TextCase& c, std::ostream* os) {
  *os << c.code << " \"" << c.text << "\"";
}

// Test names may hold only letters, digits and underscores: "Code10004", "CodeMinus1".
std::string CodeName(const ::testing::TestParamInfo<TextCase>& info) {
  // Widened to 64 bits before the sign is dropped, because -2147483648 has no positive counterpart
  // in 32 bits and negating it there would overflow. It becomes "CodeMinus2147483648".
  const std::int64_t code = info.param.code;
  return code < 0 ? "CodeMinus" + std::to_string(-code) : "Code" + std::to_string(code);
}

class ErrorTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(ErrorTextTest, DescribesTheCode) {
  EXPECT_EQ(SocketErrorText(GetParam().code), GetParam().text);
}

// Test names are built from the codes, so a code may appear only once here. The smallest 32-bit
// value is written as a difference because 2147483648 by itself does not fit an int.
INSTANTIATE_TEST_SUITE_P(
    Codes, ErrorTextTest,
    ::testing::Values(TextCase{0, ""}, TextCase{10004, "Interrupted system call"},
                      TextCase{10035, "Operation would block"},
                      TextCase{10036, "Operation now in progress"},
                      TextCase{10041, "Protocol wrong type for Socket"},
                      TextCase{10048, "Address already in use"},
                      TextCase{10049, "Can't assign requested address"},
                      TextCase{10059, "Too many references:can't splice"},
                      TextCase{10060, "Connection timed out"},
                      TextCase{10092, "Winsock DLL cannot support this application"},
                      TextCase{10101, "Disconnect"},
                      TextCase{11004, "Valid name, no data record of requested type"},
                      // Gaps and neighbours of the list fall back to the number.
                      TextCase{10072, "Other Winsock error (10072)"},
                      TextCase{10100, "Other Winsock error (10100)"},
                      TextCase{11005, "Other Winsock error (11005)"},
                      TextCase{12345, "Other Winsock error (12345)"},
                      TextCase{-1, "Other Winsock error (-1)"},
                      TextCase{-2147483647 - 1, "Other Winsock error (-2147483648)"}),
    CodeName);

// Binds a listener the way the flash run does: bind, then listen.
Lines BindAndListen(TTCPBlockSocket& sock, const std::string& ip, const std::string& port) {
  // Listen runs whatever Bind did, so one trace shows both the failure of the bind and what it
  // does to the listen. The error left on the socket afterwards is the one from Listen.
  StatusTrace trace;
  trace.Attach(sock);
  sock.Bind(ip, port);
  sock.Listen();
  // The trace ends with this call but the socket lives on. A hook left in place would write into a
  // destroyed trace at the socket's next event, and closing in the destructor is such an event.
  sock.OnStatus = nullptr;
  return trace.Take();
}

// This line has two sources in the tests below: a port text that cannot be resolved, and a Listen
// on a socket that was not bound.
const std::string kInvalidArgument = "Error:: 10022,Invalid argument";

TEST(BindErrors, PortInUseFailsTheBindAndThenTheListen) {
  TTCPBlockSocket occupant;
  const int port = BindFreePort(occupant);
  occupant.Listen();
  // An assertion that ends the test, since without a listening occupant the port would be free and
  // the binds below would prove nothing.
  ASSERT_EQ(occupant.LastErrorCode(), 0);
  const std::string p = std::to_string(port);
  for (const std::string ip : {"127.0.0.1", "0.0.0.0"}) {
    SCOPED_TRACE(ip);
    TTCPBlockSocket sock;
    // The Bind line follows the error, so it marks the end of the attempt and not its success. The
    // socket exists by then but has no address, which is why Listen fails with 10022.
    EXPECT_EQ(BindAndListen(sock, ip, p),
              (Lines{"ResolvingBegin:: " + ip + ":" + p, "ResolvingEnd:: " + ip + ":" + p,
                     "SocketCreate:: IPv4", "Error:: 10048,Address already in use",
                     "Bind:: " + ip + ":" + p, kInvalidArgument, "Listen:: "}));
    // Only the latest failure is kept: the 10022 from Listen has replaced the 10048 from Bind.
    EXPECT_EQ(sock.LastErrorCode(), 10022);
    EXPECT_EQ(sock.LastErrorText(), "Invalid argument");
  }
}

// The .invalid domain is reserved and never resolves. A failed resolution ends with an empty
// address and port 0, hence ":0", and there is no SocketCreate line because Bind stops before that
// step.
TEST(BindErrors, UnresolvableHostSkipsCreationAndBind) {
  TTCPBlockSocket sock;
  EXPECT_EQ(BindAndListen(sock, "no-such-device.invalid", "4000"),
            (Lines{"ResolvingBegin:: no-such-device.invalid:4000", "ResolvingEnd:: :0",
                   "Error:: 11001,Host not found", "Bind:: no-such-device.invalid:4000",
                   kInvalidArgument, "Listen:: "}));
  EXPECT_EQ(sock.Socket(), kInvalidSocket);
}

// A port text must name exactly one port: nothing wraps round into another one.
class BadPortTest : public ::testing::TestWithParam<const char*> {};

TEST_P(BadPortTest, FailsTheResolution) {
  const std::string port = GetParam();
  TTCPBlockSocket sock;
  // The same error line comes twice for different reasons: first the port text is rejected during
  // resolution, then Listen finds nothing bound.
  EXPECT_EQ(BindAndListen(sock, "127.0.0.1", port),
            (Lines{"ResolvingBegin:: 127.0.0.1:" + port, "ResolvingEnd:: :0", kInvalidArgument,
                   "Bind:: 127.0.0.1:" + port, kInvalidArgument, "Listen:: "}));
  EXPECT_EQ(sock.Socket(), kInvalidSocket);
}

// A name for each port text: "Port" and its letters and digits, with signs and blanks spelled
// out ("PortMinus1", "PortSpace80", "PortEmpty").
std::string PortTextName(const ::testing::TestParamInfo<const char*>& info) {
  // Leading and trailing blanks must give different names, or two tests would clash: " 80" becomes
  // "PortSpace80" and "80 " becomes "Port80Space".
  std::string name = "Port";
  for (const char* c = info.param; *c != '\0'; ++c) {
    // The cast is needed because isalnum is undefined for negative values, which a plain char can
    // hold.
    if (std::isalnum(static_cast<unsigned char>(*c))) {
      name += *c;
    } else if (*c == '-' && c == info.param) {
      // Only a leading hyphen counts as a sign. The inner ones of "no-such-service-zq" become
      // underscores, giving "Portno_such_service_zq".
      name += "Minus";
    } else if (*c == '+') {
      name += "Plus";
    } else if (*c == ' ') {
      name += "Space";
    } else {
      name += '_';
    }
  }
  return *info.param == '\0' ? "PortEmpty" : name;
}

// Several values would turn into a valid port if cut to 16 bits: -65535, 65537 and 4294967297 all
// become 1, and -1 becomes 65535. The twenty nines do not fit 64 bits either.
INSTANTIATE_TEST_SUITE_P(Texts, BadPortTest,
                         ::testing::Values("0", "-1", "-65535", "65536", "65537", "4294967297",
                                           "99999999999999999999", "", "+80", " 80", "80 ", "0x50",
                                           "80a", "no-such-service-zq"),
                         PortTextName);

TEST(ConnectErrors, UnresolvableDeviceShowsAtTheSend) {
  struct Case {
    const char* ip;
    const char* port;
    const char* error;
  };
  for (const Case c : {Case{"no-such-device.invalid", "8266", "Error:: 11001,Host not found"},
                       Case{"127.0.0.1", "70000", "Error:: 10022,Invalid argument"}}) {
    SCOPED_TRACE(c.ip + std::string(":") + c.port);
    TUDPBlockSocket sock;
    StatusTrace trace;
    trace.Attach(sock);
    const std::string passed = c.ip + std::string(":") + c.port;
    sock.Connect(c.ip, c.port);
    // Unlike Bind, a datagram Connect goes on after a failed resolution: it creates an IPv4 socket
    // and reports no error line.
    EXPECT_EQ(trace.Take(), (Lines{"ResolvingBegin:: " + passed, "ResolvingEnd:: :0",
                                   "SocketCreate:: IPv4", "Connect:: " + passed}));
    // A caller that checks the error right after Connect sees success; the failure comes out only
    // with the first send.
    EXPECT_EQ(sock.LastErrorCode(), 0);
    sock.SendString("0 4000 1460 x\r\n");
    EXPECT_EQ(trace.Take(), (Lines{c.error, "WriteCount:: -1"}));
    // The number differs between the two cases, so only a failure is required here. The exact code
    // is already fixed by the error line above.
    EXPECT_NE(sock.LastErrorCode(), 0);
    sock.OnStatus = nullptr;
  }
}

TEST(ConnectErrors, RefusedStreamConnect) {
  TTCPBlockSocket sock;
  StatusTrace trace;
  trace.Attach(sock);
  // Nothing listens on this port, so the address resolves and the connection itself is refused. A
  // stream Connect reports that at once, between SocketCreate and Connect, and does not leave it
  // to the first send.
  const std::string p = std::to_string(UnusedPort());
  sock.Connect(kLoopback, p);
  EXPECT_EQ(trace.Take(), (Lines{"ResolvingBegin:: 127.0.0.1:" + p, "ResolvingEnd:: 127.0.0.1:" + p,
                                 "SocketCreate:: IPv4", "Error:: 10061,Connection refused",
                                 "Connect:: 127.0.0.1:" + p}));
  EXPECT_EQ(sock.LastErrorText(), "Connection refused");
  sock.OnStatus = nullptr;
}

// Operations on an object that holds no operating-system socket fail without touching one.
struct NoSocketCase {
  const char* name;
  // Gets both sockets and uses the one its operation belongs to.
  std::function<void(TTCPBlockSocket&, TUDPBlockSocket&)> run;
  Lines lines;
};

void PrintTo(const NoSocketCase& c, std::ostream* os) {
  *os << c.name;
}

class NoSocketTest : public ::testing::TestWithParam<NoSocketCase> {};

TEST_P(NoSocketTest, Fails) {
  TTCPBlockSocket tcp;
  TUDPBlockSocket udp;
  StatusTrace trace;
  // Both sockets write into one trace, so an unexpected event from the idle one would show up as
  // an extra line.
  trace.Attach(tcp);
  trace.Attach(udp);
  GetParam().run(tcp, udp);
  EXPECT_EQ(trace.Take(), GetParam().lines);
  // The trace is declared after the sockets and destroyed before them, so the hooks must be gone
  // before their destructors report a close.
  tcp.OnStatus = nullptr;
  udp.OnStatus = nullptr;
}

const std::string kNoSocket = "Error:: 10038,Socket operation on nonsocket";

// The operations fail in different ways. Listen gives 10022 where the others that report give
// 10038. A stream send returns 0 and reports no WriteCount, while a datagram send reports -1.
// WaitForConnection only returns false and leaves the trace empty.
INSTANTIATE_TEST_SUITE_P(
    Operations, NoSocketTest,
    ::testing::Values(
        NoSocketCase{
            "Listen", [](auto& tcp, auto&) { tcp.Listen(); }, {kInvalidArgument, "Listen:: "}},
        NoSocketCase{"Accept",
                     [](auto& tcp, auto&) { EXPECT_EQ(tcp.Accept(), kInvalidSocket); },
                     {kNoSocket, "Accept:: "}},
        NoSocketCase{"StreamSend",
                     [](auto& tcp, auto&) { EXPECT_EQ(tcp.SendBuffer("abcd", 4), 0); },
                     {kNoSocket}},
        NoSocketCase{"DatagramSend",
                     [](auto&, auto& udp) { udp.SendString("abcd"); },
                     {kNoSocket, "WriteCount:: -1"}},
        NoSocketCase{"WaitForConnection",
                     [](auto& tcp, auto&) { EXPECT_FALSE(tcp.WaitForConnection(10)); },
                     {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SendErrors, DatagramSendWithoutDestination) {
  TUDPBlockSocket sock;
  // Binding gives the object a real socket. Without it the send would fail with 10038, as in the
  // DatagramSend case above, and not with 10039.
  BindFreePort(sock);
  StatusTrace trace;
  trace.Attach(sock);
  sock.SendString("abcd");
  EXPECT_EQ(trace.Take(), (Lines{"Error:: 10039,Destination address required", "WriteCount:: -1"}));
  sock.OnStatus = nullptr;
}

// Without care the system ends the whole process with a signal here.
TEST(SendErrors, PeerThatHasGoneFailsTheSend) {
  TcpPair pair;
  pair.client.CloseSocket();
  const std::string piece(1460, 'x');
  // The first send after the peer's close can still succeed, because the system merely queues the
  // bytes; the peer's reset arrives afterwards and fails a later send. The pauses limit the wait
  // to about 100 times 10 ms, one second.
  for (int attempt = 0; attempt < 100 && pair.server.LastErrorCode() == 0; ++attempt) {
    pair.server.SendString(piece);
    if (pair.server.LastErrorCode() == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  EXPECT_EQ(pair.server.LastErrorCode(), 10054);
  EXPECT_EQ(pair.server.LastErrorText(), "Connection reset by peer");
}

TEST(SendErrors, SendThatRunsOutOfTimeIsAFailure) {
  TcpPair pair;  // the client never reads
  pair.server.SetTimeout(100);
  // 32 << 20 is 33554432 bytes, more than the connection's buffers are expected to take while
  // nobody reads, so the send stalls until the 100 ms time-out.
  const std::string data(32 << 20, 'x');
  StatusTrace trace;
  trace.Attach(pair.server);
  const int sent = pair.server.SendBuffer(data.data(), static_cast<int>(data.size()));
  // Cleared before the checks: the ASSERT below can leave the test early, and the pair is
  // destroyed after the trace.
  pair.server.OnStatus = nullptr;
  EXPECT_LT(sent, static_cast<int>(data.size()));
  EXPECT_EQ(pair.server.LastErrorCode(), 10060);
  const Lines lines = trace.Take();
  ASSERT_FALSE(lines.empty());
  // Only the last line is compared, since the number of chunks written before the stall depends on
  // the system's buffers.
  EXPECT_EQ(lines.back(), "Error:: 10060,Connection timed out");
}

}  // namespace
}  // namespace zelkora::testing
