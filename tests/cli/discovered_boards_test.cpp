// Which boards --discovered adds to the typed addresses, at which ports, and what it says when
// there is nothing to update; over a browse that gives what the case says.

#include <gtest/gtest.h>

#include <sstream>

#include "cli/discovered_boards.h"
#include "string_sink.h"

namespace zelkora::cli {
namespace {

using testing::StringSink;

// Checks how boards found by a browse are merged into the addresses the user typed, and what is
// printed when the merge gives nothing to update. AddDiscoveredBoards changes the options in place
// and returns either no status, meaning the update may go on, or an exit code. The test then asks
// FlashRequestFor for the request of every address left in the options, so it sees the port a run
// would really use. A last test calls RunDiscovered to show that the image is checked before the
// browse.
TBoard Board(const std::string& name, std::vector<std::string> addresses, int port) {
  TBoard b;
  b.name = name;
  b.host = name + ".local";
  b.addresses = std::move(addresses);
  b.port = port;
  return b;
}

// Each line without its time stamp, joined by '|'.
std::string Messages(const std::string& out) {
  std::istringstream lines(out);
  std::string joined;
  // The stamp takes 13 characters; a line shorter than that makes substr throw, which fails the
  // test. Because getline drops the newline, output that ends in one adds no empty piece at the
  // end.
  for (std::string line; std::getline(lines, line);)
    joined += (joined.empty() ? "" : "|") + line.substr(13);
  return joined;
}

struct AddCase {
  const char* name;
  std::vector<std::string> typed;
  std::vector<TBoard> boards;
  // Empty means go on with the update; a number is the exit code to end with.
  std::optional<int> status;
  std::string targets;  // address and port of each run, joined by '|'
  std::string out;      // the messages, joined by '|'
  std::string problem = {};
  std::string err = {};
  bool cancelled = false;
};

void PrintTo(const AddCase& c, std::ostream* os) {
  *os << c.name;
}

class AddDiscovered : public ::testing::TestWithParam<AddCase> {};

TEST_P(AddDiscovered, JoinsTheBoardsFoundToTheTypedAddresses) {
  const AddCase& c = GetParam();
  CliOptions options;
  options.addresses = c.typed;
  // Differs from the ports of the boards in the table, so a typed port given to a found board, or
  // the reverse, shows up in the targets.
  options.port = "9000";
  options.discover_timeout_seconds = 2;
  TCancelToken cancel;
  // Cancelled before the call, yet the browse is still expected to be asked, as the timeout check
  // below holds for this case too. The board it returns must then be dropped.
  if (c.cancelled) cancel.Cancel("interrupted");
  StringSink out;
  StringSink err;
  int asked_ms = -1;
  const std::optional<int> status =
      AddDiscoveredBoards(options, cancel, out, err,
                          [&](const TBrowseOptions& o, const TCancelToken&, std::string* problem) {
                            asked_ms = o.timeout_ms;
                            *problem = c.problem;
                            return c.boards;
                          });

  EXPECT_EQ(status, c.status);
  EXPECT_EQ(Messages(out.All()), c.out);
  EXPECT_EQ(err.All(), c.err);
  EXPECT_EQ(asked_ms, 2000);
  std::string targets;
  // The addresses were changed by the call above; their order here is the order of the runs.
  for (const std::string& address : options.addresses) {
    const TFlashRequest request = FlashRequestFor(options, address);
    targets += (targets.empty() ? "" : "|") + request.device_address + ":" + request.device_port;
  }
  EXPECT_EQ(targets, c.targets);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AddDiscovered,
    ::testing::Values(
        AddCase{
            "EachAtItsOwnPort",
            {},
            {Board("garage", {"127.0.0.3", "10.0.0.3"}, 3232), Board("hall", {"127.0.0.2"}, 8266)},
            std::nullopt,
            "127.0.0.3:3232|127.0.0.2:8266",
            "Found garage at 127.0.0.3:3232|Found hall at 127.0.0.2:8266"},
        AddCase{"TypedFirstAtTheTypedPort",
                {"10.0.0.7", "127.0.0.2"},
                {Board("garage", {"127.0.0.3"}, 3232), Board("hall", {"127.0.0.2"}, 8266)},
                std::nullopt,
                "10.0.0.7:9000|127.0.0.2:9000|127.0.0.3:3232",
                "Found garage at 127.0.0.3:3232|Found hall at 127.0.0.2:8266"},
        AddCase{"OneRunPerAddress",
                {},
                {Board("a", {"127.0.0.2"}, 8266), Board("b", {"127.0.0.2"}, 3232)},
                std::nullopt,
                "127.0.0.2:8266",
                "Found a at 127.0.0.2:8266|Found b at 127.0.0.2:3232"},
        AddCase{"NameShownEscaped",
                {},
                {Board("a\x1b[2J", {"127.0.0.2"}, 8266)},
                std::nullopt,
                "127.0.0.2:8266",
                "Found a\\x1b[2J at 127.0.0.2:8266"},
        AddCase{"NoneFound", {"10.0.0.7"}, {}, 1, "10.0.0.7:9000", "No boards found in 2 s"},
        AddCase{"OnlyBoardsWithoutAnAddress",
                {},
                {Board("a", {}, 8266)},
                1,
                "",
                "No boards found in 2 s"},
        AddCase{.name = "BrowseCannotStart",
                .typed = {},
                .boards = {},
                .status = 1,
                .targets = "",
                .out = "",
                .problem = "Discovery: no interface named nosuch0 is up",
                .err = "zelkora-flash-cli: Discovery: no interface named nosuch0 is up\n"},
        AddCase{.name = "BrowseProblemEscaped",
                .typed = {},
                .boards = {},
                .status = 1,
                .targets = "",
                .out = "",
                .problem = "Discovery: no interface named eth0\n\x1b[2J is up",
                .err = "zelkora-flash-cli: Discovery: no interface named eth0\\n\\x1b[2J is up\n"},
        AddCase{.name = "Cancelled",
                .typed = {},
                .boards = {Board("a", {"127.0.0.2"}, 8266)},
                .status = 130,
                .targets = "",
                .out = "Update cancelled: interrupted",
                .cancelled = true}),
    [](const auto& info) { return std::string(info.param.name); });

// A file no run could send is told at once, not after the browse's seconds.
TEST(RunDiscovered, MissingImageIsToldBeforeTheBrowse) {
  CliOptions options;
  options.file = "no such file.bin";
  options.discovered = true;
  PasswordSource passwords(PasswordPlatform{});
  const TCancelToken cancel;
  StringSink out;
  StringSink err;
  // Set only inside the browse, so it tells whether the call came at all, which the output alone
  // could not show.
  bool browsed = false;
  const int code = RunDiscovered(options, passwords, cancel, out, err,
                                 [&](const TBrowseOptions&, const TCancelToken&, std::string*) {
                                   browsed = true;
                                   return std::vector<TBoard>{};
                                 });
  EXPECT_EQ(code, 1);
  EXPECT_FALSE(browsed);
  // The message goes to output with a time stamp, like those of an update, and error stays empty.
  EXPECT_EQ(Messages(out.All()), "File does not exist");
  EXPECT_EQ(err.All(), "");
}

}  // namespace
}  // namespace zelkora::cli
