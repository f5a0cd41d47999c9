// The socket layer on Winsock: the library's start and stop, the system's own error numbers,
// the time-outs Windows does not apply by itself, option sizes, and handles kept from children.
#include <gtest/gtest.h>

#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <functional>
#include <string>
#include <vector>

#include "flash/block_socket.h"
#include "net/net_platform.h"
#include "socket_test_support.h"

namespace zelkora::testing {
namespace {

// Drives sockets into known failures on loopback and compares the error number and text they keep
// with what Winsock reports, then reads socket options and handle flags back through the Windows
// API itself. A table row's run function creates its sockets in keep and points sock at the one
// whose error is to be read, and the parameterised test does the comparing. All tests share one
// start of the socket library, held by the test environment, so a test that stops it has to start
// it again.
struct ErrorCase {
  const char* name;
  // Does the failing operation on `sock`; helpers it needs live in `keep` for the test.
  std::function<void(TBlockSocket*& sock, std::vector<std::unique_ptr<TBlockSocket>>& keep)> run;
  std::int32_t code;
  const char* text;
};

// The vector owns the socket through a pointer, so the returned reference stays valid when later
// calls make the vector grow.
TTCPBlockSocket& NewTcp(std::vector<std::unique_ptr<TBlockSocket>>& keep) {
  keep.push_back(std::make_unique<TTCPBlockSocket>());
  return static_cast<TTCPBlockSocket&>(*keep.back());
}

TUDPBlockSocket& NewUdp(std::vector<std::unique_ptr<TBlockSocket>>& keep) {
  keep.push_back(std::make_unique<TUDPBlockSocket>());
  return static_cast<TUDPBlockSocket&>(*keep.back());
}

const ErrorCase kErrorCases[] = {
    {"TcpPortInUse",
     [](TBlockSocket*& sock, auto& keep) {
       // The holder lives on in keep while the second socket binds; if it were destroyed first,
       // the port would be free again and the bind could succeed.
       TTCPBlockSocket& holder = NewTcp(keep);
       const int port = BindFreePort(holder);
       holder.Listen();
       sock = &NewTcp(keep);
       sock->Bind(kLoopback, std::to_string(port));
     },
     10048, "Address already in use"},
    {"UdpPortInUse",
     [](TBlockSocket*& sock, auto& keep) {
       const int port = BindFreePort(NewUdp(keep));
       sock = &NewUdp(keep);
       sock->Bind(kLoopback, std::to_string(port));
     },
     10048, "Address already in use"},
    {"ConnectToClosedPort",
     [](TBlockSocket*& sock, auto& keep) {
       const int port = UnusedPort();
       sock = &NewTcp(keep);
       sock->Connect(kLoopback, std::to_string(port));
     },
     10061, "Connection refused"},
    // With a time-out the connect waits on its own: the refusal must still come through.
    {"ConnectWithTimeoutToClosedPort",
     [](TBlockSocket*& sock, auto& keep) {
       const int port = UnusedPort();
       sock = &NewTcp(keep);
       // A wait that runs out shows as 10060 in the accept case below, so 10061 here proves that
       // the refusal itself ended the wait.
       sock->SetTimeout(5000);
       sock->Connect(kLoopback, std::to_string(port));
     },
     10061, "Connection refused"},
    // Windows lets accept wait for ever whatever the receive time-out says.
    {"AcceptWithNothingPendingTimesOut",
     [](TBlockSocket*& sock, auto& keep) {
       TTCPBlockSocket& listener = NewTcp(keep);
       BindFreePort(listener);
       listener.Listen();
       listener.SetTimeout(200);
       // Accept returns no socket to ask, so the error is read from the listener.
       sock = &listener;
       EXPECT_EQ(listener.Accept(), kInvalidSocket);
     },
     10060, "Connection timed out"},
};

class WinsockErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(WinsockErrors, CarryTheSystemNumberAndItsText) {
  const ErrorCase& c = GetParam();
  std::vector<std::unique_ptr<TBlockSocket>> keep;
  TBlockSocket* sock = nullptr;
  c.run(sock, keep);
  // Stops a row that never set sock before the null pointer is used. The pointer leads into keep,
  // which therefore has to outlive the checks.
  ASSERT_NE(sock, nullptr);
  EXPECT_EQ(sock->LastErrorCode(), c.code);
  EXPECT_EQ(sock->LastErrorText(), c.text);
}

// GoogleTest takes letters, digits and underscores in these names and wants them unique, which
// binds the name column of the table.
INSTANTIATE_TEST_SUITE_P(Loopback, WinsockErrors, ::testing::ValuesIn(kErrorCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WinsockLibrary, NestedStartAndStopLeaveItRunning) {
  SocketLayerStartup();  // the test environment holds the first start
  SocketLayerCleanup();
  TUDPBlockSocket sock;
  EXPECT_NE(BindFreePort(sock), 0) << sock.LastErrorText();
}

TEST(WinsockLibrary, StoppedLibraryGivesNotInitialised) {
  SocketLayerCleanup();  // the environment's start
  TUDPBlockSocket sock;
  sock.Bind(kLoopback, "8266");
  // Code and text are copied before the close and the restart, so neither call can change what is
  // compared.
  const std::int32_t code = sock.LastErrorCode();
  const std::string text = sock.LastErrorText();
  sock.CloseSocket();
  // Gives back the start taken away above; without it, later tests in this process would find the
  // library stopped, and the environment's own stop would have no start to match.
  SocketLayerStartup();
  EXPECT_EQ(code, 10093);
  EXPECT_EQ(text, "Winsock not initialized");
}

// Reads an option that is four bytes wide. If the call fails the result stays 0, but the
// expectation inside still fails the test, even where the caller expects 0.
DWORD DwordOption(TSocketHandle handle, int level, int option) {
  DWORD value = 0;
  int size = sizeof value;
  EXPECT_EQ(::getsockopt(static_cast<SOCKET>(handle), level, option,
                         reinterpret_cast<char*>(&value), &size),
            0);
  return value;
}

// Windows takes time-outs as milliseconds in a DWORD, not as a time structure.
TEST(WinsockOptions, TimeoutsAndLingerReadBackAsSet) {
  TSocketHandle handle = kInvalidSocket;
  ASSERT_EQ(net::OpenSocket(false, net::SocketKind::Stream, handle), 0);
  EXPECT_EQ(net::SetTimeouts(handle, 1500), 0);
  EXPECT_EQ(DwordOption(handle, SOL_SOCKET, SO_RCVTIMEO), 1500u);
  EXPECT_EQ(DwordOption(handle, SOL_SOCKET, SO_SNDTIMEO), 1500u);
  // Zero has to replace the 1500 set before; for Winsock it means waiting without limit.
  EXPECT_EQ(net::SetTimeouts(handle, 0), 0);
  EXPECT_EQ(DwordOption(handle, SOL_SOCKET, SO_RCVTIMEO), 0u);

  EXPECT_EQ(net::SetLinger(handle, true, 2), 0);
  // Linger is a structure of two fields, so DwordOption does not fit. It starts zeroed, so a
  // failed read shows up as 0 against the expected 1 and 2.
  linger value{};
  int size = sizeof value;
  ::getsockopt(static_cast<SOCKET>(handle), SOL_SOCKET, SO_LINGER, reinterpret_cast<char*>(&value),
               &size);
  EXPECT_EQ(value.l_onoff, 1);
  EXPECT_EQ(value.l_linger, 2);
  net::CloseSocket(handle);
}

TEST(WinsockOptions, MulticastTtlForBothFamilies) {
  for (const bool ipv6 : {false, true}) {
    SCOPED_TRACE(ipv6 ? "IPv6" : "IPv4");
    TSocketHandle handle = kInvalidSocket;
    ASSERT_EQ(net::OpenSocket(ipv6, net::SocketKind::Datagram, handle), 0);
    EXPECT_EQ(net::SetMulticastTtl(handle, ipv6, 3), 0);
    // The two families keep this limit under different levels and option names, so setting the
    // IPv4 option on an IPv6 socket would not pass here.
    EXPECT_EQ(DwordOption(handle, ipv6 ? IPPROTO_IPV6 : IPPROTO_IP,
                          ipv6 ? IPV6_MULTICAST_HOPS : IP_MULTICAST_TTL),
              3u);
    net::CloseSocket(handle);
  }
}

bool Inheritable(TSocketHandle handle) {
  DWORD flags = 0;
  EXPECT_TRUE(::GetHandleInformation(reinterpret_cast<HANDLE>(handle), &flags));
  return (flags & HANDLE_FLAG_INHERIT) != 0;
}

// A program started from the tool must not keep its listening port or connection open.
TEST(WinsockHandles, AreNotHandedToChildPrograms) {
  TcpPair pair;
  // Without an accepted connection, the check on the server's handle below would prove nothing.
  ASSERT_NE(pair.server.Socket(), kInvalidSocket);
  EXPECT_FALSE(Inheritable(pair.listener.Socket()));
  EXPECT_FALSE(Inheritable(pair.client.Socket()));
  EXPECT_FALSE(Inheritable(pair.server.Socket()));
}

TEST(WinsockAddresses, Ipv6LoopbackAndNamesFromTheHostsFile) {
  TUDPBlockSocket six;
  const int port = BindFreePort(six, "::1");
  ASSERT_NE(port, 0);
  EXPECT_EQ(six.GetLocalSinIP(), "::1");
  EXPECT_EQ(six.GetLocalSinPort(), port);

  TUDPBlockSocket named;
  ASSERT_NE(BindFreePort(named, "localhost"), 0);
  EXPECT_EQ(named.GetLocalSinIP(), "127.0.0.1");  // IPv4 preferred
}

}  // namespace
}  // namespace zelkora::testing
