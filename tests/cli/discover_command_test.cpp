// What --discover prints and how it exits, over a browse that gives what the case says.

#include <gtest/gtest.h>

#include "cli/discover_command.h"
#include "string_sink.h"

namespace zelkora::cli {
namespace {

using testing::StringSink;

// Feeds RunDiscover a browse made of a lambda, so that a case decides what is found, which problem
// is reported and whether the token gets cancelled, with no network involved. The test then
// compares the exit code, both output sinks and the timeout the browse was asked for. Board()
// builds the found entries; it sets no port, so the 8266 in the expected table is the default of
// TBoard.
TBoard Board(const std::string& name, const std::string& address, bool password) {
  TBoard b;
  b.name = name;
  b.host = name + ".local";
  b.addresses = {address};
  b.board = "generic";
  b.password = password;
  return b;
}

struct CommandCase {
  const char* name;
  DiscoverOptions options;
  std::vector<TBoard> boards;
  std::string problem;
  int exit_code;
  std::string out;
  std::string err;
  bool cancelled = false;  // the token is cancelled by the end of the browse
};

// GoogleTest finds this overload by argument-dependent lookup and shows the case name in a failure
// instead of a dump of the struct.
void PrintTo(const CommandCase& c, std::ostream* os) {
  *os << c.name;
}

class DiscoverCommand : public ::testing::TestWithParam<CommandCase> {};

TEST_P(DiscoverCommand, PrintsAndExits) {
  const CommandCase& c = GetParam();
  StringSink out;
  StringSink err;
  // No case has a timeout that gives -1, so a run that never calls the browse fails the last
  // check.
  int asked_ms = -1;
  TCancelToken cancel;
  const int code = RunDiscover(
      c.options, out, err,
      [&](const TBrowseOptions& o, std::string* problem) {
        asked_ms = o.timeout_ms;
        *problem = c.problem;
        // Cancelling inside the browse means RunDiscover gets the boards and a cancelled token
        // together; the token has to win.
        if (c.cancelled) cancel.Cancel("interrupted");
        return c.boards;
      },
      &cancel);
  EXPECT_EQ(code, c.exit_code);
  EXPECT_EQ(out.All(), c.out);
  EXPECT_EQ(err.All(), c.err);
  EXPECT_EQ(asked_ms, c.options.timeout_seconds * 1000);
}

// Column widths follow the longest cell plus two spaces: "esp-b2" has 6 characters, so HOST starts
// at column 8. With JSON and nothing found, standard output still gets a parseable "[]" and the
// sentence moves to standard error; a cancelled run prints not even that. GoogleTest accepts only
// letters, digits and underscores in the names the last lambda returns.
INSTANTIATE_TEST_SUITE_P(
    Discover, DiscoverCommand,
    ::testing::Values(
        CommandCase{"Found",
                    {},
                    {Board("esp-a", "10.0.0.5", false), Board("esp-b2", "10.0.0.16", true)},
                    "",
                    0,
                    "NAME    HOST          ADDRESS    PORT  BOARD    PASSWORD\n"
                    "esp-a   esp-a.local   10.0.0.5   8266  generic  no\n"
                    "esp-b2  esp-b2.local  10.0.0.16  8266  generic  yes\n",
                    ""},
        CommandCase{"NoneFound", {}, {}, "", 1, "No boards found in 3 s\n", ""},
        CommandCase{"NoneFoundInItsTime", {7, false}, {}, "", 1, "No boards found in 7 s\n", ""},
        CommandCase{"NoneFoundAsJson", {3, true}, {}, "", 1, "[]\n", "No boards found in 3 s\n"},
        CommandCase{"CannotBrowse",
                    {},
                    {},
                    "Discovery: cannot use UDP port 5353: Address already in use",
                    1,
                    "",
                    "zelkora-flash-cli: Discovery: cannot use UDP port 5353: Address already in "
                    "use\n"},
        CommandCase{"CannotBrowseAsJson",
                    {3, true},
                    {},
                    "Discovery: no network interface is up and has multicast",
                    1,
                    "[]\n",
                    "zelkora-flash-cli: Discovery: no network interface is up and has multicast\n"},
        CommandCase{"CannotBrowseNamedInterface",
                    {},
                    {},
                    "Discovery: no interface named eth0\n\x1b[2J is up",
                    1,
                    "",
                    "zelkora-flash-cli: Discovery: no interface named eth0\\n\\x1b[2J is up\n"},
        // A cut browse's boards are no answer: a script gets nothing to read.
        CommandCase{"Cancelled",
                    {},
                    {Board("esp-a", "10.0.0.5", false)},
                    "",
                    130,
                    "",
                    "Discovery cancelled: interrupted\n",
                    true},
        CommandCase{"CancelledAsJson",
                    {3, true},
                    {Board("esp-a", "10.0.0.5", false)},
                    "",
                    130,
                    "",
                    "Discovery cancelled: interrupted\n",
                    true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zelkora::cli
