/*
 * Checks where a password comes from: first the reading of a password file, then the choice
 * between file, environment variable and prompt. Table rows drive most of it, each row becoming
 * one named test. The file rows write their bytes to a temporary directory and compare the
 * password and the one-line error that come back. The source rows replace the environment, the
 * terminal check and the prompt with lambdas that record their calls, so a test sees both which
 * source answered and which were left alone. Separate tests cover missing files, one prompt shared
 * by several devices, and a file that changes between two asks.
 */
#include "cli/password_source.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/password_file.h"
#include "support/temp_dir.h"

namespace zelkora::cli {
namespace {

using zelkora::testing::TempDir;

struct FileCase {
  const char* name;
  std::string content;
  std::optional<std::string> password;  // none: refused with the error
  // Read only when password is none; rows that succeed leave it empty.
  const char* error_after_name;         // what the line says after "password file '...'"
};

// GoogleTest finds PrintTo by argument-dependent lookup. Without it a failure would dump the raw
// bytes of the struct instead of the row's name.
void PrintTo(const FileCase& c, std::ostream* os) {
  *os << c.name;
}

class PasswordFileTest : public ::testing::TestWithParam<FileCase> {};

TEST_P(PasswordFileTest, TakesTheFirstLineWithoutItsEnd) {
  const FileCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.WriteFile("pw.txt", c.content);
  // ReadPasswordFile returns its error as text, with an empty string for success, and puts the
  // password into the object it is handed. Both are checked in either branch, so an error can't
  // leave a password behind.
  SecretText password(kPasswordFileRead);
  const std::string error = ReadPasswordFile(path, password);
  if (c.password) {
    EXPECT_EQ(error, "");
    EXPECT_EQ(password.text(), *c.password);
  } else {
    EXPECT_EQ(error, "password file '" + path + "' " + c.error_after_name);
    EXPECT_EQ(password.text(), "") << "nothing of a refused file is kept";
  }
}

// The limit counts the password's own bytes. A line of kMaxPasswordSize bytes passes even with a
// two-byte line end after it or a three-byte mark before it, while one byte more is refused. The
// last row has 1 << 20 = 1048576 bytes and no line end at all. When adding a row with a mark,
// remember that a hex escape takes in every hex digit after it: "\xBFs3cret" works because s is
// none, but a password starting with a to f or a digit needs a split literal.
const FileCase kFileCases[] = {
    {"LineFeed", "s3cret\nsecond line\n", "s3cret", ""},
    {"CarriageReturnLineFeed", "s3cret\r\nsecond\r\n", "s3cret", ""},
    {"NoLineEnd", "s3cret", "s3cret", ""},
    {"BlanksAndUtf8Kept", " pass wörd\t\n", " pass wörd\t", ""},
    {"LongestLine", std::string(kMaxPasswordSize, 'p') + "\r\n", std::string(kMaxPasswordSize, 'p'),
     ""},
    // Notepad puts a byte-order mark first; it is no part of the password.
    {"ByteOrderMark", "\xEF\xBB\xBFs3cret\r\n", "s3cret", ""},
    {"LongestLineAfterAByteOrderMark", "\xEF\xBB\xBF" + std::string(kMaxPasswordSize, 'p'),
     std::string(kMaxPasswordSize, 'p'), ""},
    {"ByteOrderMarkOnly", "\xEF\xBB\xBF\n", std::nullopt, "has an empty first line"},
    {"ByteOrderMarkNotAtTheStart", "s3\xEF\xBB\xBF\n", "s3\xEF\xBB\xBF", ""},
    {"EmptyFile", "", std::nullopt, "has an empty first line"},
    {"EmptyFirstLine", "\r\ns3cret\n", std::nullopt, "has an empty first line"},
    {"LineTooLong", std::string(kMaxPasswordSize + 1, 'p') + "\n", std::nullopt,
     "has a first line longer than 1024 bytes"},
    {"NoLineEndInALongFile", std::string(1 << 20, 'p'), std::nullopt,
     "has a first line longer than 1024 bytes"},
};

// The prefix puts these tests in a suite named Cases/PasswordFileTest, apart from the plain TEST
// of the same name below. GoogleTest takes only letters, digits and underscores in the generated
// names, and each must be unique.
INSTANTIATE_TEST_SUITE_P(Cases, PasswordFileTest, ::testing::ValuesIn(kFileCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PasswordFileTest, NamesWhatIsThereInstead) {
  TempDir dir;
  SecretText password(kPasswordFileRead);
  const std::string missing = dir.PathOf("missing.txt");
  EXPECT_EQ(ReadPasswordFile(missing, password), "password file '" + missing + "' does not exist");
  const std::string folder = dir.Path().string();
  EXPECT_EQ(ReadPasswordFile(folder, password), "password file '" + folder + "' is a directory");
  // A name that would split the line or reach the terminal raw is shown escaped.
  const std::string odd = dir.PathOf("pw\n\x1b[2J.txt");
  // The raw file name is 11 bytes long, as the line feed and the escape character count as one
  // each. Cutting 11 bytes keeps the directory part, and the escaped spelling goes after it.
  // Change both literals and the 11 together.
  const std::string shown = odd.substr(0, odd.size() - 11) + "pw\\n\\x1b[2J.txt";
  EXPECT_EQ(ReadPasswordFile(odd, password), "password file '" + shown + "' does not exist");
}

// Several devices at once: one prompt before the runs, its answer for every device.
TEST(PasswordSourceTest, AskedOnceForSeveralDevices) {
  int prompts = 0;
  PasswordPlatform platform;
  platform.environment = [](const char*) { return std::optional<std::string>(); };
  platform.input_is_terminal = [] { return true; };
  platform.prompt = [&](const std::string& prompt) {
    ++prompts;
    EXPECT_EQ(prompt, "Password for the devices: ");
    return std::optional<std::string>("typed");
  };
  // The lambdas move into the source, but the counter is captured by reference, so it still counts
  // here afterwards.
  PasswordSource source(std::move(platform));
  source.AskOnceNow("Password for the devices: ");
  EXPECT_EQ(source.Ask("10.0.0.7"), "typed");
  EXPECT_EQ(source.Ask("10.0.0.8"), "typed");
  EXPECT_EQ(prompts, 1);
}

// Which source answers, given which are there.
struct SourceCase {
  const char* name;
  std::optional<std::string> file;         // content of the password file given
  std::optional<std::string> environment;  // the variable's value
  bool terminal;                           // standard input is a terminal
  std::optional<std::string> typed;        // what the prompt gets
  std::optional<std::string> expected;
  bool prompted;
};

void PrintTo(const SourceCase& c, std::ostream* os) {
  *os << c.name;
}

class PasswordSourceTest : public ::testing::TestWithParam<SourceCase> {};

// Runs one ask for a single device with the sources of the row in place, then checks the answer,
// the prompts shown and the variables looked up.
TEST_P(PasswordSourceTest, FirstSourceGivenWins) {
  const SourceCase& c = GetParam();
  std::vector<std::string> asked_variables;
  std::vector<std::string> prompts;
  PasswordPlatform platform;
  platform.environment = [&](const char* name) {
    asked_variables.emplace_back(name);
    return c.environment;
  };
  platform.input_is_terminal = [&] { return c.terminal; };
  platform.prompt = [&](const std::string& prompt) {
    prompts.push_back(prompt);
    return c.typed;
  };
  PasswordSource source(std::move(platform));
  TempDir dir;
  if (c.file) {
    ASSERT_EQ(source.UseFile(dir.WriteFile("pw.txt", *c.file)), "");
  }

  EXPECT_EQ(source.Ask("10.0.0.7"), c.expected);
  if (c.prompted) {
    EXPECT_EQ(prompts, std::vector<std::string>{"Password for the device at 10.0.0.7: "});
  } else {
    EXPECT_TRUE(prompts.empty());
  }
  // A file that was given ends the search before the environment is even looked at. Without one,
  // the variable is looked up exactly once, also when the prompt answers in the end.
  if (c.file) {
    EXPECT_TRUE(asked_variables.empty());
  } else {
    EXPECT_EQ(asked_variables, std::vector<std::string>{"ZELKORA_FLASH_PASSWORD"});
  }
}

// An empty variable falls through to the prompt, but an empty answer at the prompt ends as no
// password. Without a terminal the prompt must stay silent, even though the row has an answer
// ready for it.
const SourceCase kSourceCases[] = {
    {"FileBeforeEverything", "from file\n", "from env", true, "typed", "from file", false},
    {"EnvironmentBeforePrompt", std::nullopt, "from env", true, "typed", "from env", false},
    {"EmptyEnvironmentIsNotSet", std::nullopt, "", true, "typed", "typed", true},
    {"PromptOnATerminal", std::nullopt, std::nullopt, true, "typed", "typed", true},
    {"NothingTypedIsNone", std::nullopt, std::nullopt, true, "", std::nullopt, true},
    {"InputEndedIsNone", std::nullopt, std::nullopt, true, std::nullopt, std::nullopt, true},
    {"NoTerminalNoPrompt", std::nullopt, std::nullopt, false, "typed", std::nullopt, false},
    {"NoTerminalEnvironmentStillCounts", std::nullopt, "from env", false, std::nullopt, "from env",
     false},
};

// The file's password goes once it is handed over; asked again, the file is read again.
TEST(PasswordSourceTest, FileIsReadAgainForALaterAsk) {
  // The platform keeps its defaults because every answer here has to come from the file.
  PasswordSource source(PasswordPlatform{});
  TempDir dir;
  const std::string path = dir.WriteFile("pw.txt", "first\n");
  ASSERT_EQ(source.UseFile(path), "");
  EXPECT_EQ(source.Ask("a"), "first");
  // Writing under the same name replaces the content at the path the source already holds, so
  // "second" can only come from a new read.
  dir.WriteFile("pw.txt", "second\n");
  EXPECT_EQ(source.Ask("a"), "second");
  std::filesystem::remove(path);
  EXPECT_EQ(source.Ask("a"), std::nullopt) << "gone meanwhile: no password, no other source";
}

INSTANTIATE_TEST_SUITE_P(Cases, PasswordSourceTest, ::testing::ValuesIn(kSourceCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zelkora::cli
