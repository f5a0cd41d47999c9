// Receiving: one packet, exactly N bytes with held surplus, time-outs and peers that go away.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "flash/block_socket.h"
#include "socket_test_support.h"
#include "support/under_wine.h"

namespace zelkora::testing {
namespace {

using Lines = std::vector<std::string>;

// These two stay above kStreamCases, which copies them during static initialisation. Within one
// source file that runs from top to bottom, so a later definition would be read before it was
// constructed.
const std::string kTimedOut = "Error:: 10060,Connection timed out";
const std::string kReset = "Error:: 10054,Connection reset by peer";

// Runs `action` on a helper thread a little after the receive has started waiting.
class Later {
 public:
  // The action is moved into the thread's own closure, because the constructor's parameter is gone
  // before the thread wakes up.
  explicit Later(std::function<void()> action)
      : thread_([action = std::move(action)] {
          // The delay lets the receive find nothing and start to wait. Data that came sooner would
          // be read directly, and the expected CanRead line would be absent.
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
          action();
        }) {}
  // Joining makes the end of the enclosing block wait for the action. The references it captured
  // stay valid, and its sends or closes are finished before the checks.
  ~Later() { thread_.join(); }

 private:
  std::thread thread_;
};

// ClosesBefore closes after the early text is sent and before the receive starts; ClosesLater
// closes on the helper thread, after any later text.
enum class PeerEnd { Stays, ClosesBefore, ClosesLater };

struct StreamCase {
  const char* name;
  std::string before;  // sent by the peer before the receive starts
  std::string later;   // sent by the peer while the receive waits
  PeerEnd end;
  int n;  // 0: one packet receive
  // Cases that depend on the helper thread use 3000, well beyond its delay of 100 ms; cases that
  // must run into silence use 100 to stay quick.
  int timeout_ms;
  std::string result;
  Lines lines;
  // Bytes beyond the requested count, which the socket object keeps for the next receive.
  std::string held;
  std::int32_t error;
  // What had arrived when an exact-N receive gave up. It is empty after a success, and in the
  // failing cases these bytes are neither returned nor held.
  std::string partial;
};

// ReadCount gives what was taken from the connection, not what is returned: in SurplusIsHeld 8
// bytes are read, 4 returned and 4 held. CanRead appears when no bytes were waiting and then data
// or a close ended the wait; a time-out gives none. A peer's ordinary close is reported as 10054.
const StreamCase kStreamCases[] = {
    {"WaitingAcknowledgement",
     "1460",
     "",
     PeerEnd::Stays,
     4,
     300,
     "1460",
     {"ReadCount:: 4"},
     "",
     0,
     ""},
    {"SurplusIsHeld",
     "14601460",
     "",
     PeerEnd::Stays,
     4,
     300,
     "1460",
     {"ReadCount:: 8"},
     "1460",
     0,
     ""},
    {"AcknowledgementArrivesLater",
     "",
     "1460",
     PeerEnd::Stays,
     4,
     3000,
     "1460",
     {"CanRead:: ", "ReadCount:: 4"},
     "",
     0,
     ""},
    {"CollectedOverTwoPackets",
     "14",
     "60",
     PeerEnd::Stays,
     4,
     3000,
     "1460",
     {"ReadCount:: 2", "CanRead:: ", "ReadCount:: 2"},
     "",
     0,
     ""},
    {"NothingComes", "", "", PeerEnd::Stays, 4, 100, "", {kTimedOut}, "", 10060, ""},
    {"PartThenNothing",
     "14",
     "",
     PeerEnd::Stays,
     4,
     100,
     "",
     {"ReadCount:: 2", kTimedOut},
     "",
     10060,
     "14"},
    {"PeerClosesWhileWaiting",
     "",
     "",
     PeerEnd::ClosesLater,
     4,
     3000,
     "",
     {"CanRead:: ", kReset},
     "",
     10054,
     ""},
    {"PeerClosedAfterPart",
     "14",
     "",
     PeerEnd::ClosesBefore,
     4,
     3000,
     "",
     {"ReadCount:: 2", "CanRead:: ", kReset},
     "",
     10054,
     "14"},
    {"OnePacketWaiting", "OK", "", PeerEnd::Stays, 0, 300, "OK", {"ReadCount:: 2"}, "", 0, ""},
    {"OnePacketArrivesLater",
     "",
     "OK",
     PeerEnd::Stays,
     0,
     3000,
     "OK",
     {"CanRead:: ", "ReadCount:: 2"},
     "",
     0,
     ""},
};

void PrintTo(const StreamCase& c, std::ostream* os) {
  *os << c.name;
}

// Each case twice: waiting through a look at the socket, and waiting in the receive call
// itself when the socket's own receive time-out is the wait. Both read the same.
class StreamReceiveTest : public ::testing::TestWithParam<std::tuple<StreamCase, bool>> {};

TEST_P(StreamReceiveTest, ReportsAndReturns) {
  const StreamCase& tc = std::get<0>(GetParam());
  TcpPair pair;
  StatusTrace trace;
  // Giving the socket the same time-out as the receive selects the second way of waiting. The
  // expected lines do not change.
  if (std::get<1>(GetParam())) pair.server.SetTimeout(tc.timeout_ms);
  if (!tc.before.empty()) pair.client.SendString(tc.before);
  if (tc.end == PeerEnd::ClosesBefore) pair.client.CloseSocket();
  trace.Attach(pair.server);
  // Starts with a leftover value to prove that the receive overwrites it even on success, where
  // the expected part is empty.
  std::string partial = "stale";
  std::string result;
  {
    Later later([&] {
      if (!tc.later.empty()) pair.client.SendString(tc.later);
      if (tc.end == PeerEnd::ClosesLater) pair.client.CloseSocket();
    });
    // Only the exact-N form has a part to hand back, so RecvPacket leaves the leftover text alone
    // and the check below is skipped for it.
    result = tc.n > 0 ? pair.server.RecvBufferStr(tc.n, tc.timeout_ms, &partial)
                      : pair.server.RecvPacket(tc.timeout_ms);
  }
  pair.server.OnStatus = nullptr;
  EXPECT_EQ(result, tc.result);
  EXPECT_EQ(trace.Take(), tc.lines);
  EXPECT_EQ(pair.server.HeldInput(), tc.held);
  EXPECT_EQ(pair.server.LastErrorCode(), tc.error);
  if (tc.n > 0) {
    EXPECT_EQ(partial, tc.partial);
  }
}

// Combine pairs each case with false and true. The suffix keeps the two names apart, as in
// "SurplusIsHeld" and "SurplusIsHeld_WaitInTheReceive".
INSTANTIATE_TEST_SUITE_P(Cases, StreamReceiveTest,
                         ::testing::Combine(::testing::ValuesIn(kStreamCases), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "_WaitInTheReceive" : "");
                         });

// A look reads as a receive, except that silence is no error worth a trace: only its time-out
// goes unreported, and a receive after it reports its own again.
class StreamLookTest : public ::testing::TestWithParam<bool> {};

TEST_P(StreamLookTest, ReportsNoErrorForSilenceOnly) {
  TcpPair pair;
  StatusTrace trace;
  // Only the calls with 300 ms match this time-out; the two looks with 3000 ms do not.
  if (GetParam()) pair.server.SetTimeout(300);
  trace.Attach(pair.server);

  EXPECT_EQ(pair.server.LookForPacket(300), "");
  EXPECT_EQ(trace.Take(), Lines{});
  // The time-out is missing from the trace but still recorded, so the caller can tell silence from
  // other failures by the code.
  EXPECT_EQ(pair.server.LastErrorCode(), 10060);
  EXPECT_EQ(pair.server.LastErrorText(), "Connection timed out");

  EXPECT_EQ(pair.server.RecvPacket(300), "");
  EXPECT_EQ(trace.Take(), Lines{kTimedOut});

  {
    Later later([&] { pair.client.SendString("OK"); });
    EXPECT_EQ(pair.server.LookForPacket(3000), "OK");
  }
  EXPECT_EQ(trace.Take(), (Lines{"CanRead:: ", "ReadCount:: 2"}));
  // A successful look clears the 10060 left by the silent calls before it.
  EXPECT_EQ(pair.server.LastErrorCode(), 0);

  {
    Later later([&] { pair.client.CloseSocket(); });
    EXPECT_EQ(pair.server.LookForPacket(3000), "");
  }
  // A close also returns an empty string, but it is not silence, so its error line does appear.
  EXPECT_EQ(trace.Take(), (Lines{"CanRead:: ", kReset}));
  EXPECT_EQ(pair.server.LastErrorCode(), 10054);
  pair.server.OnStatus = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Cases, StreamLookTest, ::testing::Bool(), [](const auto& info) {
  return std::string(info.param ? "WaitInTheReceive" : "WaitInALook");
});

// A peer that trickles its bytes: exactly-N with a total bound gives up with what it has,
// where one with a bound per packet would wait for every byte.
TEST(StreamReceive, TotalBoundEndsATrickle) {
  // The bytes leave at about 400, 800, 1200 and 1600 ms. No gap reaches 1000 ms, so the bound per
  // packet collects all four; the total bound expires at 1000 ms with some still to come.
  for (const bool in_all : {false, true}) {
    SCOPED_TRACE(in_all ? "in all" : "per packet");
    TcpPair pair;
    std::string partial;
    std::string result;
    std::thread trickle([&] {
      for (const char* byte : {"1", "4", "6", "0"}) {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        pair.client.SendString(byte);
      }
    });
    result = in_all ? pair.server.RecvBufferWithin(4, 1000, &partial)
                    : pair.server.RecvBufferStr(4, 1000, &partial);
    // With the total bound, the receive returns while the thread is still sending, so it must be
    // joined before the pair it uses is destroyed.
    trickle.join();
    if (in_all) {
      EXPECT_EQ(result, "");
      EXPECT_EQ(pair.server.LastErrorCode(), 10060);
      // Only an upper limit is checked, because the number of bytes that arrive in time depends on
      // scheduling.
      EXPECT_LT(partial.size(), 4u) << partial;
    } else {
      EXPECT_EQ(result, "1460");
    }
  }
}

TEST(StreamReceive, SurplusIsServedFirstWithoutEvents) {
  TcpPair pair;
  StatusTrace trace;
  pair.client.SendString("123456789");
  trace.Attach(pair.server);
  // All 9 bytes are read at once: 4 are returned and "56789" is held. The next two receives take
  // "56" and "789" from there, so the connection is not touched and no event is reported.
  EXPECT_EQ(pair.server.RecvBufferStr(4, 300), "1234");
  EXPECT_EQ(trace.Take(), Lines{"ReadCount:: 9"});
  EXPECT_EQ(pair.server.RecvBufferStr(2, 300), "56");
  EXPECT_EQ(pair.server.RecvPacket(300), "789");
  EXPECT_EQ(trace.Take(), Lines{});
  EXPECT_EQ(pair.server.HeldInput(), "");
  // Held input that falls short is completed from the connection.
  pair.client.SendString("abcdef");
  EXPECT_EQ(pair.server.RecvBufferStr(2, 300), "ab");
  pair.client.SendString("gh");
  // "cdef" is still held from the packet before, so only "gh" comes from the connection and the
  // second ReadCount is 2, not 6.
  EXPECT_EQ(pair.server.RecvBufferStr(6, 300), "cdefgh");
  EXPECT_EQ(trace.Take(), (Lines{"ReadCount:: 6", "ReadCount:: 2"}));
  pair.server.OnStatus = nullptr;
}

TEST(StreamReceive, WithoutSocketTheWaitFailsAndTimesOut) {
  TTCPBlockSocket sock;
  StatusTrace trace;
  trace.Attach(sock);
  EXPECT_EQ(sock.RecvBufferStr(4, 100), "");
  // Two errors for one call: the wait fails for lack of a socket, then the receive reports its
  // usual time-out.
  EXPECT_EQ(trace.Take(), (Lines{"Error:: 10038,Socket operation on nonsocket", kTimedOut}));
  sock.OnStatus = nullptr;
}

TEST(DatagramReceive, WaitingDatagramsKeepTheirBoundaries) {
  UdpPair pair;
  StatusTrace trace;
  pair.peer.SendString("ab");
  pair.peer.SendString("cde");
  trace.Attach(pair.sock);
  // Both datagrams are already waiting, yet one receive returns just one of them. On a stream the
  // five bytes could have been read together.
  EXPECT_EQ(pair.sock.RecvPacket(300), "ab");
  EXPECT_EQ(pair.sock.RecvPacket(300), "cde");
  EXPECT_EQ(trace.Take(), (Lines{"ReadCount:: 2", "ReadCount:: 3"}));
  pair.sock.OnStatus = nullptr;
}

TEST(DatagramReceive, ReplyArrivingLaterIsAnnouncedByCanRead) {
  UdpPair pair;
  StatusTrace trace;
  trace.Attach(pair.sock);
  std::string reply;
  {
    Later later([&] { pair.peer.SendString("OK"); });
    reply = pair.sock.RecvPacket(3000);
  }
  EXPECT_EQ(reply, "OK");
  EXPECT_EQ(trace.Take(), (Lines{"CanRead:: ", "ReadCount:: 2"}));
  pair.sock.OnStatus = nullptr;
}

TEST(DatagramReceive, TimeOutGivesOneErrorAndNoCanRead) {
  UdpPair pair;
  StatusTrace trace;
  trace.Attach(pair.sock);
  EXPECT_EQ(pair.sock.RecvPacket(100), "");
  EXPECT_EQ(trace.Take(), Lines{kTimedOut});
  EXPECT_EQ(pair.sock.LastErrorCode(), 10060);
  EXPECT_EQ(pair.sock.LastErrorText(), "Connection timed out");
  pair.sock.OnStatus = nullptr;
}

TEST(DatagramReceive, DatagramsFromOtherSendersDoNotReachIt) {
  UdpPair pair;
  TUDPBlockSocket stranger;
  // The stranger aims at the right port, but that socket is connected to its peer, and the system
  // delivers to a connected datagram socket only what its peer sends.
  stranger.Connect(kLoopback, std::to_string(pair.sock.GetLocalSinPort()));
  stranger.SendString("not the device");
  // Shows that the datagram was sent, so the silence below is not caused by a failed send.
  EXPECT_EQ(stranger.LastErrorCode(), 0);
  EXPECT_EQ(pair.sock.RecvPacket(100), "");
  EXPECT_EQ(pair.sock.LastErrorCode(), 10060);
}

// Nothing listens at the destination: the system reports the refusal to the next receive.
TEST(DatagramReceive, FailedReceiveCallGivesTwoErrorsAroundReadCount) {
  if (RunningUnderWine()) GTEST_SKIP() << "Wine does not pass the refusal on to the receive";
  TUDPBlockSocket sock;
  sock.Connect(kLoopback, std::to_string(UnusedPort()));
  sock.SendString("0 4000 1460 x\r\n");
  StatusTrace trace;
  trace.Attach(sock);
  EXPECT_EQ(sock.RecvPacket(300), "");
  Lines lines = trace.Take();
  // Whether CanRead appears depends on timing: the refusal may arrive before the receive looks or
  // while it waits. Both are accepted, so the line is dropped before the comparison.
  if (!lines.empty() && lines.front() == "CanRead:: ") lines.erase(lines.begin());
#ifdef _WIN32
  const std::string refused = "Error:: 10054,Connection reset by peer";  // Windows' number
#else
  const std::string refused = "Error:: 10061,Connection refused";
#endif
  // The same error is reported on both sides of the failed read, and the count of -1 stands
  // between them.
  EXPECT_EQ(lines, (Lines{refused, "ReadCount:: -1", refused}));
  sock.OnStatus = nullptr;
}

}  // namespace
}  // namespace zelkora::testing
