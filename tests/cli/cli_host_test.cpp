/*
 * Checks CliHost from the side of the run that uses it: inputs are read from the CliOptions, the
 * local port can be written back, and log lines and progress go out to sinks. The parameterised
 * test compares each input with its option for a table of cases; the others call the setters and
 * look at the recorded writes. A StringSink keeps each write apart, so one write can be told from
 * two.
 */
#include "cli/cli_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "string_sink.h"

namespace zelkora::cli {
namespace {

using testing::StringSink;

// One row: the options given to the host and the two checked states expected from them; the
// expected texts come from the options themselves.
struct InputCase {
  const char* name;
  CliOptions options;
  bool random_port;
  bool verbose;
};

// gtest finds this by argument-dependent lookup and prints the name on a failure instead of the
// row's bytes.
void PrintTo(const InputCase& c, std::ostream* os) {
  *os << c.name;
}

class CliHostInputTest : public ::testing::TestWithParam<InputCase> {};

// The run trims and converts; the host hands over exactly what was typed.
TEST_P(CliHostInputTest, HandsOverTheCommandLineAsTyped) {
  const InputCase& c = GetParam();
  StringSink log;
  CliHost host(c.options, log, nullptr);
  EXPECT_EQ(host.InputText(FlashInput::ImageFile), c.options.file);
  EXPECT_EQ(host.InputText(FlashInput::DeviceAddress), c.options.address);
  EXPECT_EQ(host.InputText(FlashInput::DevicePort), c.options.port);
  // An absent local port reads as empty text; the random check below tells it from one typed as
  // empty.
  EXPECT_EQ(host.InputText(FlashInput::LocalPortText), c.options.local_port.value_or(""));
  EXPECT_EQ(host.InputChecked(FlashCheck::RandomLocalPort), c.random_port);
  EXPECT_EQ(host.InputChecked(FlashCheck::Verbose), c.verbose);
}

CliOptions Options(std::string file, std::string address, std::string port,
                   std::optional<std::string> local_port, bool verbose) {
  CliOptions o;
  o.file = std::move(file);
  o.address = std::move(address);
  o.port = std::move(port);
  o.local_port = std::move(local_port);
  o.verbose = verbose;
  return o;
}

const InputCase kInputCases[] = {
    {"NoLocalPortDrawsOne", Options("fw.bin", "127.0.0.1", "8266", std::nullopt, false), true,
     false},
    {"LocalPortAsTyped", Options(" fw ä.bin ", " ::1 ", " 9000 ", " +4000 ", true), false, true},
    // An empty local port is still a choice: the run converts it to 0 and then draws.
    {"EmptyLocalPortIsNotRandomChecked", Options("f", "a", "", "", false), false, false},
};

// The row's name ends the test's full name, so it must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, CliHostInputTest, ::testing::ValuesIn(kInputCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CliHostTest, RunWritesTheLocalPortBack) {
  StringSink log;
  const CliOptions options = Options("f", "a", "8266", std::nullopt, false);
  CliHost host(options, log, nullptr);
  host.SetLocalPortText("22494");
  EXPECT_EQ(host.InputText(FlashInput::LocalPortText), "22494");
  // The port written back does not count as the user's choice, so the random check stays on.
  EXPECT_TRUE(host.InputChecked(FlashCheck::RandomLocalPort));
}

TEST(CliHostTest, EachLogLineIsOneWriteWithItsLineEnd) {
  StringSink log;
  const CliOptions options = Options("f", "a", "8266", std::nullopt, false);
  CliHost host(options, log, nullptr);
  host.SetProgressPosition(0);  // no bar: nothing to draw, nowhere
  host.SetProgressMax(100);
  host.AppendLogLine("12:00:00 000 **** Flash ESP with [fw ä.bin]");
  host.AppendLogLine("12:00:00 001 ");
  // Without the length of 16 the string would stop at the null and lose the "b".
  host.AppendLogLine(std::string("12:00:00 002 a\0b", 16));
  EXPECT_EQ(log.writes,
            (std::vector<std::string>{"12:00:00 000 **** Flash ESP with [fw ä.bin]\n",
                                      "12:00:00 001 \n", std::string("12:00:00 002 a\0b\n", 17)}));
}

TEST(CliHostTest, BarMakesRoomBeforeEachLogLine) {
  StringSink log;
  StringSink screen;
  ProgressBar bar(screen);
  const CliOptions options = Options("f", "a", "8266", std::nullopt, true);
  CliHost host(options, log, &bar);

  host.AppendLogLine("before");  // no bar yet: nothing to clear
  EXPECT_TRUE(screen.writes.empty());
  host.SetProgressPosition(0);
  host.SetProgressMax(100);
  host.SetProgressPosition(40);
  // Three calls gave two writes, so one of them drew nothing.
  ASSERT_EQ(screen.writes.size(), 2u);
  host.AppendLogLine("trace");
  ASSERT_EQ(screen.writes.size(), 3u);
  EXPECT_EQ(screen.writes.back().front(), '\r');
  EXPECT_EQ(screen.writes.back().find_first_not_of("\r "), std::string::npos) << "not an erase";
  host.SetProgressPosition(100);
  host.AppendLogLine("*:OK");
  // At 100 of 100 the bar's row is kept and ended by a line feed, where the unfinished bar was
  // overwritten with blanks.
  EXPECT_EQ(screen.writes.back(), "\n");
  EXPECT_EQ(log.writes, (std::vector<std::string>{"before\n", "trace\n", "*:OK\n"}));
}

}  // namespace
}  // namespace zelkora::cli
