// A sender that does not wait for each answer, over a loopback pair: sends that stop when the
// send buffer is full, the bytes the peer has not acknowledged yet, waits that the peer or a
// cancel end, and input taken without waiting.
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "net/cancel_token.h"
#include "socket_test_support.h"

namespace zelkora::testing {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBufferBytes = 16 * 1024;
// Far more than both sides' buffers hold: the sends must stop before.
constexpr std::int64_t kBound = 64 * 1024 * 1024;

// Sends from a peer that does not read until the send buffer has no room; gives the count.
std::int64_t FillUntilFull(TTCPBlockSocket& sock) {
  static const std::string chunk(1460, 'x');
  std::int64_t written = 0;
  auto quiet_since = Clock::now();
  while (written < kBound) {
    const int sent = sock.SendNoWait(chunk.data(), static_cast<int>(chunk.size()));
    if (sent > 0) {
      written += sent;
      quiet_since = Clock::now();
      continue;
    }
    EXPECT_EQ(sock.LastErrorCode(), kSocketWouldBlock) << sock.LastErrorText();
    if (sock.LastErrorCode() != kSocketWouldBlock) break;
    // Loopback may still be moving bytes into the peer's buffer: full once nothing goes.
    if (Clock::now() - quiet_since > std::chrono::milliseconds(300)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return written;
}

TEST(StreamSend, StopsWhenFullAndTellsWhatThePeerHasNotTaken) {
  StatusTrace trace;  // outlives the pair, whose close it hears
  TcpPair pair;
  pair.client.SetSendBufferSize(kBufferBytes);
  trace.Attach(pair.client);

  const std::int64_t written = FillUntilFull(pair.client);
  ASSERT_GT(written, 0);
  ASSERT_LT(written, kBound) << "the sends never ran out of room";
  for (const std::string& line : trace.Take()) {
    EXPECT_EQ(line.rfind("WriteCount:: ", 0), 0u) << "no room is no error: " << line;
  }

  bool exact = false;
  const std::int64_t waiting = pair.client.UnacknowledgedBytes(written, exact);
#if defined(__linux__)
  EXPECT_TRUE(exact) << "Linux tells the send queue";
#endif
  EXPECT_GT(waiting, 0) << "a full buffer holds bytes the peer has not taken";
  EXPECT_LE(waiting, written);

  // The peer takes everything: an exact count falls to 0, an estimate stays what it was.
  ASSERT_EQ(pair.server.RecvBufferStr(static_cast<int>(written), 5000).size(),
            static_cast<std::size_t>(written));
  std::int64_t left = waiting;
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (exact && left > 0 && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    left = pair.client.UnacknowledgedBytes(written, exact);
  }
  if (exact) {
    EXPECT_EQ(left, 0);
  } else {
    EXPECT_EQ(pair.client.UnacknowledgedBytes(written, exact), waiting);
  }
  ::testing::Test::RecordProperty("exact", exact ? "yes" : "no");
}

TEST(StreamSend, WaitEndsForRoomInputTheEndOrACancel) {
  TcpPair pair;
  pair.client.SetSendBufferSize(kBufferBytes);
  bool can_send = false;
  bool has_input = false;

  pair.client.WaitSendOrInput(5000, true, can_send, has_input);
  EXPECT_TRUE(can_send) << "an empty buffer has room";
  EXPECT_FALSE(has_input);

  FillUntilFull(pair.client);
  pair.client.WaitSendOrInput(50, true, can_send, has_input);
  EXPECT_FALSE(can_send) << "a full buffer has no room";
  EXPECT_FALSE(has_input);
  EXPECT_EQ(pair.client.LastErrorCode(), 0) << "a wait that runs out is no failure";

  pair.server.SendString("1460");
  pair.client.WaitSendOrInput(5000, false, can_send, has_input);
  EXPECT_TRUE(has_input);
  EXPECT_FALSE(can_send) << "not asked for";

  TCancelToken cancel;
  pair.client.SetWakeHandle(cancel.WakeHandle());
  char taken[8];
  ASSERT_EQ(pair.client.ReceiveWaiting(taken, sizeof taken), 4);
  cancel.Cancel("test");
  pair.client.WaitSendOrInput(5000, true, can_send, has_input);
  EXPECT_EQ(pair.client.LastErrorCode(), kSocketInterrupted);
  EXPECT_FALSE(can_send || has_input);
  pair.client.SetWakeHandle(kInvalidSocket);

  pair.server.CloseSocket();
  pair.client.WaitSendOrInput(5000, false, can_send, has_input);
  EXPECT_TRUE(has_input) << "the peer's end is for a receive to tell";
}

TEST(StreamReceive, WaitingInputIsTakenWithoutWaitingAndTheRestHeld) {
  StatusTrace trace;
  TcpPair pair;
  trace.Attach(pair.client);
  char taken[3];

  EXPECT_EQ(pair.client.ReceiveWaiting(taken, sizeof taken), 0);
  EXPECT_EQ(pair.client.LastErrorCode(), kSocketTimedOut);
  EXPECT_TRUE(trace.Take().empty()) << "nothing there is no error";

  pair.server.SendString("14602920");
  bool can_send = false;
  bool has_input = false;
  pair.client.WaitSendOrInput(5000, false, can_send, has_input);
  ASSERT_TRUE(has_input);
  std::string all;
  for (int n = 0; (n = pair.client.ReceiveWaiting(taken, sizeof taken)) > 0;)
    all.append(taken, static_cast<std::size_t>(n));
  EXPECT_EQ(all, "14602920");
  EXPECT_EQ(pair.client.LastErrorCode(), kSocketTimedOut);

  pair.server.CloseSocket();
  pair.client.WaitSendOrInput(5000, false, can_send, has_input);
  EXPECT_EQ(pair.client.ReceiveWaiting(taken, sizeof taken), 0);
  EXPECT_EQ(pair.client.LastErrorCode(), kSocketConnectionEnded);
}

}  // namespace
}  // namespace zelkora::testing
