/*
 * Checks what CliEvents writes and where: log lines go to one StringSink and the progress bar
 * draws on another, so the tests can count the writes of each and compare their content. The
 * message kept from the last line is read back through LastMessage.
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
  // The length of 16 carries the embedded null through; the 13 characters of time stamp and blank
  // are cut from the message, leaving three.
  events.LogLine(std::string("12:00:00 002 a\0b", 16));
  EXPECT_EQ(log.writes,
            (std::vector<std::string>{"12:00:00 000 **** Flash ESP with [fw ä.bin]\n",
                                      "12:00:00 001 \n", std::string("12:00:00 002 a\0b\n", 17)}));
  EXPECT_EQ(events.LastMessage(), std::string("a\0b", 3));
}

// Runs side by side: whose line it is shows at its start, and the summary takes the message.
TEST(CliEventsTest, PrefixNamesTheDeviceBeforeTheTimeStamp) {
  StringSink log;
  std::mutex shared;
  CliEvents events(log, nullptr, nullptr, "127.0.0.2: ", &shared);
  events.LogLine("12:00:00 000 Update failed: ERROR[7]: MD5 verification failed");
  EXPECT_EQ(log.All(),
            "127.0.0.2: 12:00:00 000 Update failed: ERROR[7]: MD5 verification failed\n");
  EXPECT_EQ(events.LastMessage(), "Update failed: ERROR[7]: MD5 verification failed");
}

TEST(CliEventsTest, NoPasswordSourceGivesNone) {
  StringSink log;
  CliEvents events(log, nullptr, nullptr);
  // Without a source the answer is nullopt, which differs from an empty password.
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
  // Each of the two Progress calls drew once, and the next log line adds a single erasing write.
  ASSERT_EQ(screen.writes.size(), 2u);
  events.LogLine("trace");
  ASSERT_EQ(screen.writes.size(), 3u);
  EXPECT_EQ(screen.writes.back().front(), '\r');
  EXPECT_EQ(screen.writes.back().find_first_not_of("\r "), std::string::npos) << "not an erase";
  events.Progress(100, 100);
  events.LogLine("*:OK");
  // A full bar stays on the screen: the line feed ends its row instead of erasing it.
  EXPECT_EQ(screen.writes.back(), "\n");
  EXPECT_EQ(log.writes, (std::vector<std::string>{"before\n", "trace\n", "*:OK\n"}));
}

}  // namespace
}  // namespace zelkora::cli
