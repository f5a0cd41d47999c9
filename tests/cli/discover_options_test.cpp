// --discover takes its own few options; everything else is named in one line.

#include <gtest/gtest.h>

#include "cli/cli_options.h"

namespace zelkora::cli {
namespace {

// Passes argument lists to ParseCommandLine and checks the action, the discover options and the
// error text that come back. The defaults in the struct, 3 seconds and no JSON, are the values
// expected when the arguments name neither, so a successful row states only what differs. Nothing
// is browsed or flashed here: a row ends at the parse result.
struct DiscoverCase {
  const char* name;
  std::vector<std::string> args;
  CliAction action;
  int timeout_seconds = 3;
  bool json = false;
  std::string error = {};
};

void PrintTo(const DiscoverCase& c, std::ostream* os) {
  *os << c.name;
}

class DiscoverArguments : public ::testing::TestWithParam<DiscoverCase> {};

TEST_P(DiscoverArguments, GiveActionOptionsOrError) {
  const DiscoverCase& c = GetParam();
  const CliParse parse = ParseCommandLine(c.args);
  // An assertion, not an expectation: with the wrong action the checks below would only add noise,
  // and the parser's own error says more.
  ASSERT_EQ(parse.action, c.action) << parse.error;
  // The options are compared for Discover alone. In the usage error rows the 3 and false are there
  // only because aggregate initialization is positional and the error text comes after them.
  if (c.action == CliAction::Discover) {
    EXPECT_EQ(parse.discover.timeout_seconds, c.timeout_seconds);
    EXPECT_EQ(parse.discover.json, c.json);
  }
  // Compared for all actions, so a row without an error text also demands that the parser left the
  // error empty.
  EXPECT_EQ(parse.error, c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Discover, DiscoverArguments,
    ::testing::Values(
        DiscoverCase{"Alone", {"--discover"}, CliAction::Discover},
        DiscoverCase{"TimeoutAndJson",
                     {"--json", "--timeout", "10", "--discover"},
                     CliAction::Discover,
                     10,
                     true},
        DiscoverCase{"TimeoutAfterEquals", {"--discover", "--timeout=1"}, CliAction::Discover, 1},
        DiscoverCase{"HelpWins", {"--discover", "--bogus", "--help"}, CliAction::Help},
        DiscoverCase{"VersionWins", {"--discover", "--version"}, CliAction::Version},
        DiscoverCase{"AfterDashDashAFileName", {"--", "--discover", "10.0.0.7"}, CliAction::Run},
        DiscoverCase{"TimeoutZero",
                     {"--discover", "--timeout", "0"},
                     CliAction::UsageError,
                     3,
                     false,
                     "option '--timeout' takes whole seconds from 1 to 3600: '0'"},
        DiscoverCase{"TimeoutNotWhole",
                     {"--discover", "--timeout", "1.5"},
                     CliAction::UsageError,
                     3,
                     false,
                     "option '--timeout' takes whole seconds from 1 to 3600: '1.5'"},
        DiscoverCase{"TimeoutTooLong",
                     {"--discover", "--timeout=3601"},
                     CliAction::UsageError,
                     3,
                     false,
                     "option '--timeout' takes whole seconds from 1 to 3600: '3601'"},
        DiscoverCase{"TimeoutWithoutValue",
                     {"--discover", "--timeout"},
                     CliAction::UsageError,
                     3,
                     false,
                     "option '--timeout' needs a value"},
        DiscoverCase{"TimeoutTwice",
                     {"--discover", "--timeout", "1", "--timeout", "2"},
                     CliAction::UsageError,
                     3,
                     false,
                     "option '--timeout' given twice"},
        DiscoverCase{"JsonWithValue",
                     {"--discover", "--json=yes"},
                     CliAction::UsageError,
                     3,
                     false,
                     "option '--json' takes no value"},
        DiscoverCase{"FlashOption",
                     {"--discover", "--port", "8266"},
                     CliAction::UsageError,
                     3,
                     false,
                     "option '--port' does not go with '--discover'"},
        DiscoverCase{"StreamOption",
                     {"--discover", "--stream"},
                     CliAction::UsageError,
                     3,
                     false,
                     "option '--stream' does not go with '--discover'"},
        DiscoverCase{"FlashesWhatItFinds",
                     {"--discover", "--discovered"},
                     CliAction::UsageError,
                     3,
                     false,
                     "option '--discovered' does not go with '--discover'"},
        DiscoverCase{"Address",
                     {"--discover", "10.0.0.7"},
                     CliAction::UsageError,
                     3,
                     false,
                     "unexpected argument '10.0.0.7'"},
        DiscoverCase{"Unknown",
                     {"--discover", "--all"},
                     CliAction::UsageError,
                     3,
                     false,
                     "unknown option '--all'"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zelkora::cli
