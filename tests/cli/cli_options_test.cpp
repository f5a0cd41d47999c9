/*
 * Feeds argument lists to ParseCommandLine and compares what comes back, without starting the
 * program or touching the network. Two tables drive two parameterized suites: rows of kCases
 * expect an action together with its options or its error line, and rows of kCheckCases expect a
 * usage error with an exact text. A row passes through GetParam() into the one test body of its
 * suite, so a new case needs only a new row. The instantiations at the end turn the rows into
 * tests named after them.
 */
#include "cli/cli_options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zelkora::cli {
namespace {

// One command line and its expected outcome. Members left out of a row take the defaults here,
// which are thus also the defaults expected of the parser. Some rows are positional, so the order
// of the members matters: a new one belongs at the end, or the values of those rows move to the
// wrong member. Rows with designated initializers must name their members in this order too.
struct ParseCase {
  // Becomes part of the test's name, so it must be unique within its table and hold only letters,
  // digits and underscores.
  const char* name;
  std::vector<std::string> args;
  CliAction action;
  // Run only:
  std::string file = {};
  std::string address = {};  // the addresses, joined by '|'
  std::string port = "8266";
  // nullopt means the option was not given, which differs from an option given with an empty
  // value.
  std::optional<std::string> local_port = std::nullopt;
  bool verbose = false;
  // UsageError only: the one line shown.
  std::string error = {};
  // Run only, the later options:
  bool filesystem = false;
  // Here an empty value is accepted: "--password-file=" must give "" and not nullopt, as the row
  // EmptyValueThenAName expects.
  std::optional<std::string> password_file = std::nullopt;
  bool compress = false;
  int jobs = 4;
  bool discovered = false;
  // Compared for every Run row, so 3 is expected even where no browsing was asked for.
  int discover_timeout_seconds = 3;
  // Tells a typed port from the default when the digits are the same: "--port 8266" leaves port at
  // "8266" but must set this to true.
  bool port_given = false;
  bool json = false;
  bool stream = false;
};

// Puts the list into one string so that a row can state it as a single literal, and a comparison
// covers number and order at once. The first address gets no separator: {"a", "b"} gives "a|b". An
// empty list gives "", the default of ParseCase::address, which is what DiscoveredAlone relies on.
std::string Joined(const std::vector<std::string>& addresses) {
  std::string joined;
  for (const std::string& a : addresses)
    joined += (joined.empty() ? "" : "|") + a;
  return joined;
}

// GoogleTest finds this overload through the namespace of its argument, so it must stay in the
// same namespace as ParseCase. Without it a parameter would be printed as raw bytes.
void PrintTo(const ParseCase& c, std::ostream* os) {
  *os << c.name;
}

class ParseCommandLineTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseCommandLineTest, GivesActionOptionsOrError) {
  const ParseCase& c = GetParam();
  const CliParse parse = ParseCommandLine(c.args);
  // Stops here on a wrong action, since the comparisons below would only add noise. The parser's
  // own error is printed because it usually tells why a Run row was refused.
  ASSERT_EQ(parse.action, c.action) << parse.error;
  // Options are compared for Run alone; rows that expect Help or Version check nothing beyond the
  // action.
  if (c.action == CliAction::Run) {
    EXPECT_EQ(parse.options.file, c.file);
    EXPECT_EQ(Joined(parse.options.addresses), c.address);
    EXPECT_EQ(parse.options.jobs, c.jobs);
    EXPECT_EQ(parse.options.port, c.port);
    EXPECT_EQ(parse.options.local_port, c.local_port);
    EXPECT_EQ(parse.options.verbose, c.verbose);
    EXPECT_EQ(parse.options.filesystem, c.filesystem);
    EXPECT_EQ(parse.options.password_file, c.password_file);
    EXPECT_EQ(parse.options.compress, c.compress);
    EXPECT_EQ(parse.options.stream, c.stream);
    // Follows the switch one step further, into the request built from the options, so a value
    // that is parsed but not passed on fails here. The address is just a filler and need not be
    // one from the row.
    EXPECT_EQ(FlashRequestFor(parse.options, "10.0.0.7").stream, c.stream);
    EXPECT_EQ(parse.options.discovered, c.discovered);
    EXPECT_EQ(parse.options.discover_timeout_seconds, c.discover_timeout_seconds);
    EXPECT_EQ(parse.options.port_given, c.port_given);
    EXPECT_EQ(parse.options.json, c.json);
  }
  // The whole line must match, so a change to the parser's wording needs the same change in the
  // rows.
  if (c.action == CliAction::UsageError) {
    EXPECT_EQ(parse.error, c.error);
  }
}

const ParseCase kCases[] = {
    // What reaches the run.
    {"DefaultsWithoutOptions", {"fw.bin", "10.0.0.7"}, CliAction::Run, "fw.bin", "10.0.0.7"},
    {.name = "AllOptionsSeparate",
     .args = {"fw.bin", "host.local", "--port", "9000", "--local-port", "4000", "--verbose"},
     .action = CliAction::Run,
     .file = "fw.bin",
     .address = "host.local",
     .port = "9000",
     .local_port = "4000",
     .verbose = true,
     .port_given = true},
    {.name = "AllOptionsWithEquals",
     .args = {"--port=9000", "--local-port=4000", "fw.bin", "::1"},
     .action = CliAction::Run,
     .file = "fw.bin",
     .address = "::1",
     .port = "9000",
     .local_port = "4000",
     .port_given = true},
    // The default port typed still wins over the port a ".local" name's board announces.
    {.name = "DefaultPortTyped",
     .args = {"fw.bin", "host.local", "--port", "8266"},
     .action = CliAction::Run,
     .file = "fw.bin",
     .address = "host.local",
     .port_given = true},
    {.name = "JsonResults",
     .args = {"fw.bin", "--json", "a", "b"},
     .action = CliAction::Run,
     .file = "fw.bin",
     .address = "a|b",
     .json = true},
    {"OptionsBetweenNames",
     {"fw.bin", "--verbose", "127.0.0.1"},
     CliAction::Run,
     "fw.bin",
     "127.0.0.1",
     "8266",
     std::nullopt,
     true},
    {.name = "OptionLookingValueIsTaken",
     .args = {"f", "a", "--password-file", "--verbose"},
     .action = CliAction::Run,
     .file = "f",
     .address = "a",
     .password_file = "--verbose"},
    {.name = "ValueMayContainEquals",
     .args = {"f", "a", "--password-file=a=b"},
     .action = CliAction::Run,
     .file = "f",
     .address = "a",
     .password_file = "a=b"},
    // A file name may hold spaces; an address never does, and its runs and lines go without.
    {"FileKeptAsTypedAddressTrimmed",
     {" my fw ä.bin ", " 127.0.0.1\t", "\n::1 "},
     CliAction::Run,
     " my fw ä.bin ",
     "127.0.0.1|::1"},
    {"LoneDashIsAName", {"-", "a"}, CliAction::Run, "-", "a"},
    {"DoubleDashEndsOptions", {"--", "--verbose", "a"}, CliAction::Run, "--verbose", "a"},
    {.name = "Compress",
     .args = {"fw.bin", "--compress", "a"},
     .action = CliAction::Run,
     .file = "fw.bin",
     .address = "a",
     .compress = true},
    {.name = "StreamWithCompress",
     .args = {"--stream", "fw.bin", "a", "--compress"},
     .action = CliAction::Run,
     .file = "fw.bin",
     .address = "a",
     .compress = true,
     .stream = true},
    {.name = "DiscoveredAlone",
     .args = {"fw.bin", "--discovered"},
     .action = CliAction::Run,
     .file = "fw.bin",
     .discovered = true},
    {.name = "DiscoveredBesideTypedAddresses",
     .args = {"--discovered", "fw.bin", "10.0.0.7", "10.0.0.8", "--timeout", "5", "--port=9000"},
     .action = CliAction::Run,
     .file = "fw.bin",
     .address = "10.0.0.7|10.0.0.8",
     .port = "9000",
     .discovered = true,
     .discover_timeout_seconds = 5,
     .port_given = true},
    {.name = "DiscoveredWithJson",
     .args = {"fw.bin", "--discovered", "--json"},
     .action = CliAction::Run,
     .file = "fw.bin",
     .discovered = true,
     .json = true},
    {.name = "FilesystemAndPasswordFile",
     .args = {"--filesystem", "fs.bin", "a", "--password-file", "pw.txt"},
     .action = CliAction::Run,
     .file = "fs.bin",
     .address = "a",
     .filesystem = true,
     .password_file = "pw.txt"},
    {.name = "PasswordFileWithEquals",
     .args = {"f", "a", "--password-file=-"},
     .action = CliAction::Run,
     .file = "f",
     .address = "a",
     .password_file = "-"},
    // An empty value stays attached to its option, wherever it appears.
    {.name = "EmptyValueAsAValue",
     .args = {"f", "a", "--password-file", "--port="},
     .action = CliAction::Run,
     .file = "f",
     .address = "a",
     .password_file = "--port="},
    {.name = "EmptyValueThenAName",
     .args = {"--password-file=", "f", "a"},
     .action = CliAction::Run,
     .file = "f",
     .address = "a",
     .password_file = ""},
    // An IPv6 address in brackets goes without them; a file name keeps its own.
    {"BracketsAroundAnAddress", {"[fw].bin", "[fe80::1]"}, CliAction::Run, "[fw].bin", "fe80::1"},
    {"IPv6WithoutBrackets", {"f", "fe80::1%eth0"}, CliAction::Run, "f", "fe80::1%eth0"},
    {.name = "PortsInRange",
     .args = {"f", "a", "--port", "1", "--local-port", "65535"},
     .action = CliAction::Run,
     .file = "f",
     .address = "a",
     .port = "1",
     .local_port = "65535",
     .port_given = true},
    // Several devices at once.
    {.name = "SeveralAddresses",
     .args = {"f", "10.0.0.7", "--jobs", "2", "[::1]", "10.0.0.8"},
     .action = CliAction::Run,
     .file = "f",
     .address = "10.0.0.7|::1|10.0.0.8",
     .jobs = 2},
    {"NamesAfterDoubleDashAreAddresses", {"f", "a", "--", "-x"}, CliAction::Run, "f", "a|-x"},

    // Help wins over everything but a value.
    {"Help", {"--help"}, CliAction::Help},
    {"ShortHelp", {"-h"}, CliAction::Help},
    {"HelpBesideErrors", {"--bogus", "--help"}, CliAction::Help},
    {"HelpAfterDoubleDashIsAName", {"f", "--", "--help"}, CliAction::Run, "f", "--help"},
    {.name = "HelpAsAValueIsAValue",
     .args = {"f", "a", "--password-file", "-h"},
     .action = CliAction::Run,
     .file = "f",
     .address = "a",
     .password_file = "-h"},
    {"HelpBesideAMissingValue", {"--help", "f", "a", "--port"}, CliAction::Help},
    {"HelpBesideASwitchValue", {"--verbose=yes", "--help"}, CliAction::Help},
    {"HelpBeforeVersion", {"--version", "--help"}, CliAction::Help},
    {"Version", {"--version"}, CliAction::Version},
    {"VersionBesideErrors", {"f", "--bogus", "--version", "--port"}, CliAction::Version},

    // Usage errors.
    {"NothingGiven",
     {},
     CliAction::UsageError,
     "",
     "",
     "8266",
     std::nullopt,
     false,
     "missing FILE and ADDRESS"},
    {"AddressMissing",
     {"fw.bin", "--verbose"},
     CliAction::UsageError,
     "",
     "",
     "8266",
     std::nullopt,
     false,
     "missing ADDRESS"},
    {"AddressBlank",
     {"fw.bin", " \t"},
     CliAction::UsageError,
     "",
     "",
     "8266",
     std::nullopt,
     false,
     "ADDRESS is empty"},
    {"UnknownOption",
     {"f", "a", "--baud", "9600"},
     CliAction::UsageError,
     "",
     "",
     "8266",
     std::nullopt,
     false,
     "unknown option '--baud'"},
    {"UnknownOptionWithValue",
     {"f", "a", "--baud=9600"},
     CliAction::UsageError,
     "",
     "",
     "8266",
     std::nullopt,
     false,
     "unknown option '--baud'"},
    {"PortWithoutValue",
     {"f", "a", "--port"},
     CliAction::UsageError,
     "",
     "",
     "8266",
     std::nullopt,
     false,
     "option '--port' needs a value"},
    {"LocalPortWithoutValue",
     {"f", "a", "--local-port"},
     CliAction::UsageError,
     "",
     "",
     "8266",
     std::nullopt,
     false,
     "option '--local-port' needs a value"},
    {"SwitchWithValue",
     {"f", "a", "--verbose=yes"},
     CliAction::UsageError,
     "",
     "",
     "8266",
     std::nullopt,
     false,
     "option '--verbose' takes no value"},
    {"PortTwice",
     {"f", "a", "--port", "1", "--port=2"},
     CliAction::UsageError,
     "",
     "",
     "8266",
     std::nullopt,
     false,
     "option '--port' given twice"},
    {"LocalPortTwice",
     {"f", "a", "--local-port=", "--local-port", "3"},
     CliAction::UsageError,
     "",
     "",
     "8266",
     std::nullopt,
     false,
     "option '--local-port' given twice"},
    {.name = "StreamWithValue",
     .args = {"f", "a", "--stream=yes"},
     .action = CliAction::UsageError,
     .error = "option '--stream' takes no value"},
    {.name = "CompressWithValue",
     .args = {"f", "a", "--compress=no"},
     .action = CliAction::UsageError,
     .error = "option '--compress' takes no value"},
    {"FilesystemWithValue",
     {"--filesystem=1", "f", "a"},
     CliAction::UsageError,
     "",
     "",
     "8266",
     std::nullopt,
     false,
     "option '--filesystem' takes no value"},
    {"PasswordFileWithoutValue",
     {"f", "a", "--password-file"},
     CliAction::UsageError,
     "",
     "",
     "8266",
     std::nullopt,
     false,
     "option '--password-file' needs a value"},
    {"PasswordFileTwice",
     {"f", "a", "--password-file=x", "--password-file=x"},
     CliAction::UsageError,
     "",
     "",
     "8266",
     std::nullopt,
     false,
     "option '--password-file' given twice"},
    // No option puts a password on the command line, where the process list shows it.
    {"NoPasswordOption",
     {"f", "a", "--password", "secret"},
     CliAction::UsageError,
     "",
     "",
     "8266",
     std::nullopt,
     false,
     "unknown option '--password'"},
    {"FirstErrorIsShown",
     {"--x", "--y"},
     CliAction::UsageError,
     "",
     "",
     "8266",
     std::nullopt,
     false,
     "unknown option '--x'"},
    {.name = "AddressBeforeUnknownOption",
     .args = {"f", "a", "b", "--x"},
     .action = CliAction::UsageError,
     .error = "unknown option '--x'"},
};

// What the program is given is checked before any traffic: one line naming the option or the
// address and the text.
struct CheckCase {
  const char* name;
  std::vector<std::string> args;
  // The complete expected line, without the program name or the hint.
  const char* error;
};

void PrintTo(const CheckCase& c, std::ostream* os) {
  *os << c.name;
}

// A fixture of its own, because a parameterized suite has one parameter type and these rows carry
// no options.
class CheckedArgumentsTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckedArgumentsTest, AreAUsageError) {
  const CliParse parse = ParseCommandLine(GetParam().args);
  // If the arguments were accepted there is no error to compare, so the test ends here.
  ASSERT_EQ(parse.action, CliAction::UsageError);
  EXPECT_EQ(parse.error, GetParam().error);
}

const CheckCase kCheckCases[] = {
    {"PortNotANumber",
     {"f", "a", "--port", "abc"},
     "option '--port' needs a whole number from 1 to 65535, not 'abc'"},
    {"PortZero",
     {"f", "a", "--port=0"},
     "option '--port' needs a whole number from 1 to 65535, not '0'"},
    {"PortTooLarge",
     {"f", "a", "--port", "65536"},
     "option '--port' needs a whole number from 1 to 65535, not '65536'"},
    {"PortEmpty",
     {"f", "a", "--port="},
     "option '--port' needs a whole number from 1 to 65535, not ''"},
    {"PortSigned",
     {"f", "a", "--port", "+80"},
     "option '--port' needs a whole number from 1 to 65535, not '+80'"},
    {"PortWithBlank",
     {"f", "a", "--port", "80 "},
     "option '--port' needs a whole number from 1 to 65535, not '80 '"},
    {"PortEscaped",
     {"f", "a", "--port", "8\x1b[2J"},
     "option '--port' needs a whole number from 1 to 65535, not '8\\x1b[2J'"},
    {"LocalPortNotANumber",
     {"f", "a", "--local-port", "abc"},
     "option '--local-port' needs a whole number from 1 to 65535, not 'abc'"},
    {"LocalPortHex",
     {"f", "a", "--local-port", "$FA0"},
     "option '--local-port' needs a whole number from 1 to 65535, not '$FA0'"},
    {"LocalPortNegative",
     {"f", "a", "--local-port", "-5"},
     "option '--local-port' needs a whole number from 1 to 65535, not '-5'"},
    {"LocalPortWithSeveral",
     {"f", "a", "b", "--local-port", "4000"},
     "option '--local-port' takes one ADDRESS only: the runs draw their ports"},
    {"DiscoveredWithoutFile", {"--discovered"}, "missing FILE"},
    {"DiscoveredTakesNoValue", {"f", "--discovered=yes"}, "option '--discovered' takes no value"},
    {"JsonTakesNoValue", {"f", "a", "--json=yes"}, "option '--json' takes no value"},
    {"LocalPortWithDiscovered",
     {"f", "--discovered", "--local-port", "4000"},
     "option '--local-port' does not go with '--discovered': the runs draw their ports"},
    {"TimeoutWithoutBrowse",
     {"f", "a", "--timeout", "5"},
     "option '--timeout' goes with '--discovered' or '--discover'"},
    {"TimeoutNotWholeSeconds",
     {"f", "--discovered", "--timeout", "1.5"},
     "option '--timeout' takes whole seconds from 1 to 3600: '1.5'"},
    {"AddressWithPort",
     {"f", "10.0.0.7:8266"},
     "address '10.0.0.7:8266' holds a port: give the port with --port"},
    {"BracketsWithPort",
     {"f", "[::1]:8266"},
     "address '[::1]:8266' holds a port: give the port with --port"},
    {"BracketNotClosed", {"f", "[::1"}, "address '[::1' lacks its ']'"},
    {"AddressTwice", {"f", "10.0.0.7", "10.0.0.7"}, "address '10.0.0.7' given twice"},
    {"AddressTwiceBesideSpaces", {"f", "10.0.0.7", " 10.0.0.7"}, "address ' 10.0.0.7' given twice"},
    {"JobsZero",
     {"f", "a", "b", "--jobs", "0"},
     "option '--jobs' needs a whole number from 1 to 256, not '0'"},
    {"JobsNotANumber",
     {"f", "a", "--jobs", "all"},
     "option '--jobs' needs a whole number from 1 to 256, not 'all'"},
    {"JobsTwice", {"f", "a", "--jobs=1", "--jobs=2"}, "option '--jobs' given twice"},
};

// The lambda supplies the last part of the test name, giving for example
// "Cases/CheckedArgumentsTest.AreAUsageError/PortZero". Without it the rows would be numbered, and
// a row added in the middle would rename those after it.
INSTANTIATE_TEST_SUITE_P(Cases, CheckedArgumentsTest, ::testing::ValuesIn(kCheckCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The prefix "Cases" can be used again because the suite name that follows it differs.
INSTANTIATE_TEST_SUITE_P(Cases, ParseCommandLineTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zelkora::cli
