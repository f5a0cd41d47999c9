/*
 * Checks how CliEvents turns log lines and progress into text, with StringSink objects in the
 * places of the log and the screen. A sink keeps its writes apart, so the tests see both what was
 * written and how it was split into writes. The log tests feed time-stamped lines and then read
 * LastMessage(), which holds the latest line without its stamp.
 */
#include "cli/cli_events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "string_sink.h"

namespace zelkora::cli {
namespace {

using testing::StringSink;

TEST(CliEventsTest, EachLogLineIsOneWriteWithItsLineEnd) {
  StringSink log;
  CliEvents events(log, nullptr, nullptr);
  events.Progress(0, 100);  // no bar: nothing to draw, nowhere
  events.LogLine("12:00:00 000 **** Flash ESP with [fw ä.bin]");
  events.LogLine("12:00:00 001 ");
  // The length is given because a string built from the literal alone would end at the NUL. Stamp
  // and blank take 13 characters and "a\0b" takes 3, which makes 16, or 17 with the line end
  // expected below.
  events.LogLine(std::string("12:00:00 002 a\0b", 16));
  EXPECT_EQ(log.writes,
            (std::vector<std::string>{"12:00:00 000 **** Flash ESP with [fw ä.bin]\n",
                                      "12:00:00 001 \n", std::string("12:00:00 002 a\0b\n", 17)}));
  EXPECT_EQ(events.LastMessage(), std::string("a\0b", 3));
}

// Runs side by side: whose line it is shows at its start, and the summary takes the message.
TEST(CliEventsTest, PrefixNamesTheDeviceBeforeTheTimeStamp) {
  StringSink log;
  // Declared before events, which gets its address, so that it is destroyed after it.
  std::mutex shared;
  CliEvents events(log, nullptr, nullptr, "127.0.0.2: ", &shared);
  events.LogLine("12:00:00 000 Update failed: ERROR[7]: MD5 verification failed");
  EXPECT_EQ(log.All(),
            "127.0.0.2: 12:00:00 000 Update failed: ERROR[7]: MD5 verification failed\n");
  EXPECT_EQ(events.LastMessage(), "Update failed: ERROR[7]: MD5 verification failed");
}

// A ".local" name no board answered for: the line saying the name did not resolve says why
// (the name escaped), the summary too; no other line changes.
TEST(CliEventsTest, ResolutionFailureOfAnUnansweredNameSaysSo) {
  StringSink log;
  CliEvents events(log, nullptr, nullptr);
  events.NoBoardAnsweredFor("no\x1b.local");
  // The second line holds the same "host not found" text as the third but starts with "Udp:
  // Error::" and must stay as it is, so finding that text somewhere in a line is not enough to add
  // the reason.
  for (const char* line : {"12:00:00 000 ERROR: Connection refused",
                           "12:00:00 001 Udp: Error:: 11002,Non authoritative - host not found",
                           "12:00:00 002 ERROR: Non authoritative - host not found",
                           "12:00:00 003 ERROR: Host not found"}) {
    events.LogLine(line);
  }
  EXPECT_EQ(log.writes, (std::vector<std::string>{
                            "12:00:00 000 ERROR: Connection refused\n",
                            "12:00:00 001 Udp: Error:: 11002,Non authoritative - host not found\n",
                            "12:00:00 002 ERROR: Non authoritative - host not found (no board "
                            "answered for no\\x1b.local)\n",
                            "12:00:00 003 ERROR: Host not found (no board answered for "
                            "no\\x1b.local)\n"}));
  EXPECT_EQ(events.LastMessage(), "ERROR: Host not found (no board answered for no\\x1b.local)");

  // The counterpart: without a call to NoBoardAnsweredFor the same failure line passes through
  // unchanged.
  StringSink other;
  CliEvents answered(other, nullptr, nullptr);
  answered.LogLine("12:00:00 003 ERROR: Host not found");
  EXPECT_EQ(other.All(), "12:00:00 003 ERROR: Host not found\n");
}

TEST(CliEventsTest, NoPasswordSourceGivesNone) {
  StringSink log;
  CliEvents events(log, nullptr, nullptr);
  EXPECT_EQ(events.PasswordWanted("127.0.0.1"), std::nullopt);
}

TEST(CliEventsTest, BarMakesRoomBeforeEachLogLine) {
  StringSink log;
  StringSink screen;
  ProgressBar bar(screen);
  CliEvents events(log, &bar, nullptr);

  events.LogLine("before");  // no bar yet: nothing to clear
  EXPECT_TRUE(screen.writes.empty());
  events.Progress(0, 100);
  events.Progress(40, 100);
  ASSERT_EQ(screen.writes.size(), 2u);
  events.LogLine("trace");
  ASSERT_EQ(screen.writes.size(), 3u);
  EXPECT_EQ(screen.writes.back().front(), '\r');
  // npos means the write held nothing but carriage returns and blanks.
  EXPECT_EQ(screen.writes.back().find_first_not_of("\r "), std::string::npos) << "not an erase";
  // After a full bar the last screen write is a line end, not an erase, so the finished bar stays
  // readable.
  events.Progress(100, 100);
  events.LogLine("*:OK");
  EXPECT_EQ(screen.writes.back(), "\n");
  EXPECT_EQ(log.writes, (std::vector<std::string>{"before\n", "trace\n", "*:OK\n"}));
}

}  // namespace
}  // namespace zelkora::cli
