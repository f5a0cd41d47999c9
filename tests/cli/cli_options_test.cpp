#include "cli/cli_options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zelkora::cli {
namespace {

struct ParseCase {
  const char* name;
  std::vector<std::string> args;
  CliAction action;
  // Run only:
  std::string file = {};
  std::string address = {};
  std::string port = "8266";
  std::optional<std::string> local_port = std::nullopt;
  bool verbose = false;
  // UsageError only: the one line shown.
  std::string error = {};
  // Run only, the later options:
  bool filesystem = false;
  std::optional<std::string> password_file = std::nullopt;
  bool compress = false;
};

void PrintTo(const ParseCase& c, std::ostream* os) {
  *os << c.name;
}

class ParseCommandLineTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseCommandLineTest, GivesActionOptionsOrError) {
  const ParseCase& c = GetParam();
  const CliParse parse = ParseCommandLine(c.args);
  ASSERT_EQ(parse.action, c.action) << parse.error;
  if (c.action == CliAction::Run) {
    EXPECT_EQ(parse.options.file, c.file);
    EXPECT_EQ(parse.options.address, c.address);
    EXPECT_EQ(parse.options.port, c.port);
    EXPECT_EQ(parse.options.local_port, c.local_port);
    EXPECT_EQ(parse.options.verbose, c.verbose);
    EXPECT_EQ(parse.options.filesystem, c.filesystem);
    EXPECT_EQ(parse.options.password_file, c.password_file);
    EXPECT_EQ(parse.options.compress, c.compress);
  }
  if (c.action == CliAction::UsageError) {
    EXPECT_EQ(parse.error, c.error);
  }
}

const ParseCase kCases[] = {
    // What reaches the run.
    {"DefaultsWithoutOptions", {"fw.bin", "10.0.0.7"}, CliAction::Run, "fw.bin", "10.0.0.7"},
    {"AllOptionsSeparate",
     {"fw.bin", "host.local", "--port", "9000", "--local-port", "4000", "--verbose"},
     CliAction::Run,
     "fw.bin",
     "host.local",
     "9000",
     "4000",
     true},
    {"AllOptionsWithEquals",
     {"--port=9000", "--local-port=4000", "fw.bin", "::1"},
     CliAction::Run,
     "fw.bin",
     "::1",
     "9000",
     "4000"},
    {"OptionsBetweenNames",
     {"fw.bin", "--verbose", "127.0.0.1"},
     CliAction::Run,
     "fw.bin",
     "127.0.0.1",
     "8266",
     std::nullopt,
     true},
    // The run converts the local port itself: blanks, signs, prefixes and junk stay as typed.
    {"LocalPortKeptAsTyped",
     {"f", "a", "--local-port", " +$FA0 "},
     CliAction::Run,
     "f",
     "a",
     "8266",
     " +$FA0 "},
    {"EmptyLocalPortIsStillGiven",
     {"f", "a", "--local-port="},
     CliAction::Run,
     "f",
     "a",
     "8266",
     ""},
    {"NegativeLocalPortIsAValue",
     {"f", "a", "--local-port", "-5"},
     CliAction::Run,
     "f",
     "a",
     "8266",
     "-5"},
    {"OptionLookingValueIsTaken",
     {"f", "a", "--port", "--verbose"},
     CliAction::Run,
     "f",
     "a",
     "--verbose"},
    {"ValueMayContainEquals", {"f", "a", "--port=a=b"}, CliAction::Run, "f", "a", "a=b"},
    {"NamesKeptAsTyped",
     {" my fw ä.bin ", " 127.0.0.1 "},
     CliAction::Run,
     " my fw ä.bin ",
     " 127.0.0.1 "},
    {"LoneDashIsAName", {"-", "a"}, CliAction::Run, "-", "a"},
    {"DoubleDashEndsOptions", {"--", "--verbose", "a"}, CliAction::Run, "--verbose", "a"},
    {.name = "Compress",
     .args = {"fw.bin", "--compress", "a"},
     .action = CliAction::Run,
     .file = "fw.bin",
     .address = "a",
     .compress = true},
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
    {"EmptyValueAsAValue",
     {"f", "a", "--port", "--local-port="},
     CliAction::Run,
     "f",
     "a",
     "--local-port="},
    {"EmptyValueThenAName", {"--port=", "f", "a"}, CliAction::Run, "f", "a", ""},
    // Brackets and commas are no lists here.
    {"BracketsKeptAsTyped",
     {"[fw].bin", "[a]", "--port", "[1,2]", "--local-port=a,b"},
     CliAction::Run,
     "[fw].bin",
     "[a]",
     "[1,2]",
     "a,b"},

    // Help wins over everything but a value.
    {"Help", {"--help"}, CliAction::Help},
    {"ShortHelp", {"-h"}, CliAction::Help},
    {"HelpBesideErrors", {"--bogus", "--help"}, CliAction::Help},
    {"HelpAfterDoubleDashIsAName", {"f", "--", "--help"}, CliAction::Run, "f", "--help"},
    {"HelpAsAValueIsAValue", {"f", "a", "--port", "-h"}, CliAction::Run, "f", "a", "-h"},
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
    {"ThirdName",
     {"f", "a", "b"},
     CliAction::UsageError,
     "",
     "",
     "8266",
     std::nullopt,
     false,
     "unexpected argument 'b'"},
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
    {"OptionLikeNameAfterDoubleDash",
     {"f", "a", "--", "-x"},
     CliAction::UsageError,
     "",
     "",
     "8266",
     std::nullopt,
     false,
     "unexpected argument '-x'"},
    {"FirstErrorIsShown",
     {"--x", "--y"},
     CliAction::UsageError,
     "",
     "",
     "8266",
     std::nullopt,
     false,
     "unknown option '--x'"},
    {"NameBeforeUnknownOption",
     {"f", "a", "b", "--x"},
     CliAction::UsageError,
     "",
     "",
     "8266",
     std::nullopt,
     false,
     "unexpected argument 'b'"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ParseCommandLineTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zelkora::cli
