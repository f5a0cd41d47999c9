// The status events that each socket operation reports, in order and with their values.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "flash/block_socket.h"
#include "socket_test_support.h"

namespace zelkora::testing {
namespace {

using Lines = std::vector<std::string>;

// One case sets up its sockets, attaches ctx.trace to the socket under test and runs the
// operation. "$P" in the expected lines stands for ctx.port.
struct Ctx {
  // The sockets of most cases are locals of run, so the trace outlives them and can still record
  // events from a destructor.
  StatusTrace trace;
  // Filled in by run when the port is chosen at run time; otherwise it stays empty and the
  // expected lines hold no "$P".
  std::string port;
};

struct TraceCase {
  const char* name;
  std::function<void(Ctx&)> run;
  Lines expected;
};

// Each search starts again at the front, which ends because a port consists of digits and cannot
// bring in a new "$P". With port 4000, "Bind:: ::1:$P" becomes "Bind:: ::1:4000".
std::string WithPort(std::string line, const std::string& port) {
  for (auto at = line.find("$P"); at != std::string::npos; at = line.find("$P")) {
    line.replace(at, 2, port);
  }
  return line;
}

// Most cases clear the hook before their sockets go out of scope; otherwise the destructor would
// add a SocketClose line to the trace.
const TraceCase kCases[] = {
    {"BindToWildcard",
     [](Ctx& c) {
       c.port = std::to_string(UnusedPort());
       TTCPBlockSocket sock;
       c.trace.Attach(sock);
       sock.Bind("0.0.0.0", c.port);
       sock.OnStatus = nullptr;
     },
     {"ResolvingBegin:: 0.0.0.0:$P", "ResolvingEnd:: 0.0.0.0:$P", "SocketCreate:: IPv4",
      "Bind:: 0.0.0.0:$P"}},
    {"BindToIpv6Loopback",
     [](Ctx& c) {
       c.port = std::to_string(UnusedPort());
       TTCPBlockSocket sock;
       c.trace.Attach(sock);
       // The address is written without brackets, so its own colons run straight into the one
       // before the port.
       sock.Bind("::1", c.port);
       sock.OnStatus = nullptr;
     },
     {"ResolvingBegin:: ::1:$P", "ResolvingEnd:: ::1:$P", "SocketCreate:: IPv6", "Bind:: ::1:$P"}},
    {"ListenAfterBind",
     [](Ctx& c) {
       TTCPBlockSocket sock;
       BindFreePort(sock);
       // Attached after the bind, so the resolving, creating and binding lines stay out of the
       // trace.
       c.trace.Attach(sock);
       sock.Listen();
       sock.OnStatus = nullptr;
     },
     {"Listen:: "}},
    {"CreateStepAndOptionsReportNothing",
     [](Ctx& c) {
       TTCPBlockSocket tcp;
       TUDPBlockSocket udp;
       c.trace.Attach(tcp);
       c.trace.Attach(udp);
       tcp.CreateSocket();
       tcp.SetLinger(true, 10);
       tcp.SetTimeout(1000);
       udp.SetMulticastTTL(2);
       udp.SetTimeout(1000);
       BindFreePort(tcp);  // with the socket there, options are applied at once
       c.trace.Take();
       tcp.SetLinger(true, 10);
       tcp.SetTimeout(500);
       tcp.OnStatus = nullptr;
       udp.OnStatus = nullptr;
     },
     {}},
    {"UdpConnectToIpv4Literal",
     [](Ctx& c) {
       TUDPBlockSocket sock;
       c.trace.Attach(sock);
       // Connecting a datagram socket only stores the destination and sends nothing, so no
       // listener is needed on this port.
       sock.Connect("127.0.0.1", "8266");
       sock.OnStatus = nullptr;
     },
     {"ResolvingBegin:: 127.0.0.1:8266", "ResolvingEnd:: 127.0.0.1:8266", "SocketCreate:: IPv4",
      "Connect:: 127.0.0.1:8266"}},
    {"UdpConnectToIpv6Literal",
     [](Ctx& c) {
       TUDPBlockSocket sock;
       c.trace.Attach(sock);
       sock.Connect("::1", "8266");
       sock.OnStatus = nullptr;
     },
     {"ResolvingBegin:: ::1:8266", "ResolvingEnd:: ::1:8266", "SocketCreate:: IPv6",
      "Connect:: ::1:8266"}},
    {"UdpConnectToHostNamePrefersIpv4",
     [](Ctx& c) {
       TUDPBlockSocket sock;
       c.trace.Attach(sock);
       // The name may stand for both ::1 and 127.0.0.1. ResolvingEnd shows the address that was
       // chosen, while the lines around it repeat the name as passed.
       sock.Connect("localhost", "8266");
       sock.OnStatus = nullptr;
     },
     {"ResolvingBegin:: localhost:8266", "ResolvingEnd:: 127.0.0.1:8266", "SocketCreate:: IPv4",
      "Connect:: localhost:8266"}},
    {"PortAsPassedAndResolvedInDecimal",
     [](Ctx& c) {
       TUDPBlockSocket sock;
       c.trace.Attach(sock);
       // The leading zero does not make the number octal: it resolves to 8266, and only
       // ResolvingBegin and Connect keep the zero.
       sock.Connect("127.0.0.1", "08266");
       sock.OnStatus = nullptr;
     },
     {"ResolvingBegin:: 127.0.0.1:08266", "ResolvingEnd:: 127.0.0.1:8266", "SocketCreate:: IPv4",
      "Connect:: 127.0.0.1:08266"}},
    {"PortGivenAsServiceName",
     [](Ctx& c) {
       TUDPBlockSocket sock;
       c.trace.Attach(sock);
       // Port 7 comes from the system's list of services, so this case needs an entry for echo
       // there.
       sock.Connect("127.0.0.1", "echo");
       sock.OnStatus = nullptr;
     },
     {"ResolvingBegin:: 127.0.0.1:echo", "ResolvingEnd:: 127.0.0.1:7", "SocketCreate:: IPv4",
      "Connect:: 127.0.0.1:echo"}},
    {"SecondConnectKeepsItsSocket",
     [](Ctx& c) {
       TUDPBlockSocket sock;
       // The first connect creates the socket before the trace is attached. The second finds it in
       // place, so its lines hold no SocketCreate.
       sock.Connect("127.0.0.1", "8266");
       c.trace.Attach(sock);
       sock.Connect("127.0.0.1", "8267");
       sock.OnStatus = nullptr;
     },
     {"ResolvingBegin:: 127.0.0.1:8267", "ResolvingEnd:: 127.0.0.1:8267",
      "Connect:: 127.0.0.1:8267"}},
    {"UdpSendOfOneDatagram",
     [](Ctx& c) {
       UdpPair pair;
       c.trace.Attach(pair.sock);
       // The text is 15 characters plus carriage return and line feed, which makes the 17 bytes
       // reported.
       pair.sock.SendString("0 4000 1460 abc\r\n");
       pair.sock.OnStatus = nullptr;
     },
     {"WriteCount:: 17"}},
    {"TcpSendOfOnePiece",
     [](Ctx& c) {
       TcpPair pair;
       const std::string piece(1460, 'x');
       c.trace.Attach(pair.server);
       pair.server.SendString(piece);
       pair.server.OnStatus = nullptr;
     },
     {"WriteCount:: 1460"}},
    {"TcpSendInChunksOf64KiB",
     [](Ctx& c) {
       TcpPair pair;
       const std::string data(70000, 'x');
       c.trace.Attach(pair.server);
       // One WriteCount is reported per chunk: 70000 bytes are one full chunk of 65536 and a rest
       // of 4464.
       pair.server.SendString(data);
       pair.server.OnStatus = nullptr;
     },
     {"WriteCount:: 65536", "WriteCount:: 4464"}},
    {"AcceptIsReportedByTheListenerAdoptByNobody",
     [](Ctx& c) {
       TTCPBlockSocket listener;
       TTCPBlockSocket client;
       TTCPBlockSocket esp;
       const int port = BindFreePort(listener);
       listener.Listen();
       // This returns before Accept is called, on the same thread, because the system completes
       // the connection for a listening socket and queues it.
       client.Connect(kLoopback, std::to_string(port));
       c.trace.Attach(listener);
       c.trace.Attach(esp);
       // Both sockets are attached, so the single expected line proves that adopting a socket adds
       // no event of its own.
       esp.Adopt(listener.Accept());
       EXPECT_NE(esp.Socket(), kInvalidSocket);
       listener.OnStatus = nullptr;
       esp.OnStatus = nullptr;
     },
     {"Accept:: "}},
    {"CloseDrainsWaitingInput",
     [](Ctx& c) {
       TcpPair pair;
       pair.client.SendString("abc");
       c.trace.Attach(pair.server);
       // The three bytes are still in the connection, and closing reads them out first, which is
       // the ReadCount of 3.
       pair.server.CloseSocket();
       pair.server.OnStatus = nullptr;
     },
     {"ReadCount:: 3", "SocketClose:: "}},
    {"CloseDropsHeldInputSilently",
     [](Ctx& c) {
       TcpPair pair;
       pair.client.SendString("12345678");
       // This receive takes all 8 bytes from the connection and holds "5678". Nothing is left
       // there to drain, so the close reports no ReadCount.
       EXPECT_EQ(pair.server.RecvBufferStr(4, 300), "1234");
       c.trace.Attach(pair.server);
       pair.server.CloseSocket();
       pair.server.OnStatus = nullptr;
     },
     {"SocketClose:: "}},
    {"CloseAfterAnErrorDoesNotDrain",
     [](Ctx& c) {
       TcpPair pair;
       // The time-out leaves an error recorded on the socket. The "abc" sent next is waiting at
       // the close, but with that error set it is not read.
       EXPECT_EQ(pair.server.RecvBufferStr(4, 100), "");
       pair.client.SendString("abc");
       c.trace.Attach(pair.server);
       pair.server.CloseSocket();
       pair.server.OnStatus = nullptr;
     },
     {"SocketClose:: "}},
    {"CloseWithoutSocket",
     [](Ctx& c) {
       TTCPBlockSocket sock;
       c.trace.Attach(sock);
       // The event is reported even though there was no socket to close.
       sock.CloseSocket();
       sock.OnStatus = nullptr;
     },
     {"SocketClose:: "}},
    {"FreeClosesOnceMore",
     [](Ctx& c) {
       auto sock = std::make_unique<TUDPBlockSocket>();
       sock->Connect("127.0.0.1", "8266");
       c.trace.Attach(*sock);
       sock->CloseSocket();
       // The hook stays attached here, so the close made by the destructor is recorded as the
       // second line.
       sock.reset();
     },
     {"SocketClose:: ", "SocketClose:: "}},
};

void PrintTo(const TraceCase& c, std::ostream* os) {
  *os << c.name;
}

class SocketTraceTest : public ::testing::TestWithParam<TraceCase> {};

TEST_P(SocketTraceTest, ReportsItsEventsInOrder) {
  const TraceCase& tc = GetParam();
  Ctx ctx;
  // Must come before the expected lines are built, because run is what sets the port they need.
  tc.run(ctx);
  Lines expected;
  for (const auto& line : tc.expected)
    expected.push_back(WithPort(line, ctx.port));
  // The whole list is compared, so a missing, extra or misplaced event fails the case.
  EXPECT_EQ(ctx.trace.Take(), expected);
}

INSTANTIATE_TEST_SUITE_P(Operations, SocketTraceTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zelkora::testing
