// The program as a user runs it: a child process against a simulated device on loopback.

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "child_process.h"
#include "flash/local_port.h"
#include "sim/device_sim.h"
#include "support/free_port.h"
#include "support/gzip_bytes.h"
#include "support/temp_dir.h"
#include "zelkora_version.h"

namespace zelkora::cli {
namespace {

using sim::DeviceSim;
using sim::SimOptions;
using testing::ChildOptions;
using testing::ChildResult;
using testing::ErrorOutput;
using testing::RunChild;
using zelkora::testing::ImageBytes;
using zelkora::testing::TempDir;
using zelkora::testing::UnusedPort;
using zelkora::testing::WaitUntilFree;

const std::string kProgram = ZF_CLI_PROGRAM;
const std::string kHint = "Try 'zelkora-flash-cli --help' for more information.\n";
const std::vector<std::string> kSuccessLines = {
    "***************************", "*** successfull updated ***", "*** device will reboot  ***",
    "***************************"};

// An image the device takes: magic byte first, and a flash size in its header that fits.
std::string DeviceImage(std::size_t n) {
  std::string bytes = ImageBytes(n);
  if (n > 3) bytes[3] = 0;
  return bytes;
}

// The messages of the log lines, each checked for its time stamp and its line end.
std::vector<std::string> Messages(const std::string& out) {
  static const std::regex stamp("^[0-2][0-9].[0-5][0-9].[0-5][0-9] [0-9]{3} ");
  std::vector<std::string> messages;
  std::size_t start = 0;
  while (start < out.size()) {
    const std::size_t end = out.find('\n', start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "last line has no line end: " << out.substr(start);
      break;
    }
    const std::string line = out.substr(start, end - start);
    if (std::regex_search(line, stamp)) {
      messages.push_back(line.substr(13));
    } else {
      ADD_FAILURE() << "line without time stamp: " << line;
    }
    start = end + 1;
  }
  return messages;
}

class CliProgramTest : public ::testing::Test {
 protected:
  void StartDevice(SimOptions options = {}) {
    options.bind_address = "127.0.0.1";
    options.udp_port = 0;
    options.zero_delay = true;
    device_ = std::make_unique<DeviceSim>(std::move(options));
    device_->Start();
  }

  // The program's arguments for this test's device, options after the two names. Unless the
  // test chooses, the local port is a free one: every process draws the same first random
  // port, so runs side by side would meet on it.
  std::vector<std::string> Args(const std::string& file, std::vector<std::string> options = {},
                                bool draw_port = false) {
    std::vector<std::string> argv = {kProgram, file, "127.0.0.1", "--port",
                                     std::to_string(device_ ? device_->UdpPort() : 9)};
    argv.insert(argv.end(), options.begin(), options.end());
    if (!draw_port && std::find(argv.begin(), argv.end(), "--local-port") == argv.end()) {
      argv.insert(argv.end(), {"--local-port", std::to_string(UnusedPort())});
    }
    return argv;
  }

  sim::SimSession OnlySession() {
    EXPECT_TRUE(device_->WaitSessions(1, 10000));
    const std::vector<sim::SimSession> sessions = device_->Sessions();
    EXPECT_EQ(sessions.size(), 1u);
    return sessions.empty() ? sim::SimSession{} : sessions.front();
  }

  TempDir dir_;
  std::unique_ptr<DeviceSim> device_;
};

TEST_F(CliProgramTest, UpdatesTheDeviceAndPrintsTheLog) {
  StartDevice();
  const std::string image = DeviceImage(3 * 1460 + 1);
  const std::string file = dir_.WriteFile("fw ä.bin", image);  // a UTF-8 name, as given

  const ChildResult r = RunChild(Args(file));
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "") << "no progress bar on a pipe";

  const sim::SimSession session = OnlySession();
  EXPECT_EQ(session.received, image);
  EXPECT_EQ(session.verdict, "OK");
  std::vector<std::string> expected = {
      "**** Flash ESP with [" + file + "]",
      "Send invitation to ESP @ 127.0.0.1 with MD5[" + session.md5 + "]",
      "Wait for device data channel", "Sending data..."};
  expected.insert(expected.end(), kSuccessLines.begin(), kSuccessLines.end());
  EXPECT_EQ(Messages(r.out), expected);
}

TEST_F(CliProgramTest, VerboseAddsTheReplyAndTheSocketTrace) {
  StartDevice();
  const std::string file = dir_.WriteFile("fw.bin", DeviceImage(2 * 1460));

  const ChildResult r = RunChild(Args(file, {"--verbose"}));
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  const std::vector<std::string> messages = Messages(r.out);
  int reply_lines = 0;
  int data_trace_lines = 0;
  for (const std::string& m : messages) {
    if (m == "RET=OK") ++reply_lines;
    if (m.rfind("Esp: ", 0) == 0) ++data_trace_lines;
  }
  EXPECT_EQ(reply_lines, 1);
  EXPECT_GT(data_trace_lines, 0);
  // The closing lines stay together; the frees after them are traced too.
  EXPECT_NE(
      std::search(messages.begin(), messages.end(), kSuccessLines.begin(), kSuccessLines.end()),
      messages.end());
  EXPECT_EQ(OnlySession().verdict, "OK");
}

// The run converts the local port text itself, so it must arrive exactly as typed.
struct LocalPortCase {
  const char* name;
  std::optional<std::string> before;  // around a free port's digits; none: no --local-port
  const char* after;
};

void PrintTo(const LocalPortCase& c, std::ostream* os) {
  *os << c.name;
}

class LocalPortTest : public CliProgramTest, public ::testing::WithParamInterface<LocalPortCase> {
 protected:
  sim::SimSession FlashWithLocalPort(int port) {
    const LocalPortCase& c = GetParam();
    StartDevice();
    const std::string file = dir_.WriteFile("fw.bin", DeviceImage(100));
    std::vector<std::string> options;
    if (c.before) options = {"--local-port", *c.before + std::to_string(port) + c.after};
    const ChildResult r = RunChild(Args(file, options, true));
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    return OnlySession();
  }
};

using CliLocalPortTest = LocalPortTest;

TEST_P(CliLocalPortTest, DeviceConnectsToTheTypedPort) {
  const int port = UnusedPort();
  EXPECT_EQ(FlashWithLocalPort(port).tcp_port, port);
}

const LocalPortCase kTypedPortCases[] = {
    {"Plain", "", ""},
    {"LeadingZero", "0", ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, CliLocalPortTest, ::testing::ValuesIn(kTypedPortCases),
                         [](const auto& info) { return std::string(info.param.name); });

// These runs draw their port; ctest runs them one at a time (see CMakeLists.txt).
using CliDrawnPortTest = LocalPortTest;

TEST_P(CliDrawnPortTest, DeviceConnectsToADrawnPort) {
  // Every program draws the same first port, so another one on this machine may hold it for a
  // moment; this process's first draw is the child's.
  static const int first_draw = RandomLocalPort();
  ASSERT_TRUE(WaitUntilFree(first_draw, 30000)) << "port " << first_draw << " stays taken";
  const int port = UnusedPort();  // from the system's range, above the drawn ports
  const int used = FlashWithLocalPort(port).tcp_port;
  EXPECT_GE(used, 10000);
  EXPECT_LE(used, 32766);
}

const LocalPortCase kDrawnPortCases[] = {
    {"NoLocalPort", std::nullopt, ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, CliDrawnPortTest, ::testing::ValuesIn(kDrawnPortCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Failures the run logs: the log's last line says why, and nothing else is said.
struct LoggedFailureCase {
  const char* name;
  SimOptions::Reply reply;
  bool file_missing;
  bool local_port_taken;
  const char* last_message;  // a prefix when it ends in a blank
};

void PrintTo(const LoggedFailureCase& c, std::ostream* os) {
  *os << c.name;
}

class CliLoggedFailureTest : public CliProgramTest,
                             public ::testing::WithParamInterface<LoggedFailureCase> {};

TEST_P(CliLoggedFailureTest, ExitsWithOneAndOnlyTheLogSpeaks) {
  const LoggedFailureCase& c = GetParam();
  SimOptions options;
  options.reply = c.reply;
  StartDevice(options);
  const std::string file =
      c.file_missing ? dir_.PathOf("missing.bin") : dir_.WriteFile("fw.bin", DeviceImage(1460));

  std::vector<std::string> extra;
  int taken = -1;
  if (c.local_port_taken) {
    taken = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&address), size), 0);
    ASSERT_EQ(::listen(taken, 1), 0);
    ::getsockname(taken, reinterpret_cast<sockaddr*>(&address), &size);
    extra = {"--local-port", std::to_string(ntohs(address.sin_port))};
  }

  const ChildResult r = RunChild(Args(file, extra));
  if (taken >= 0) ::close(taken);
  EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  const std::vector<std::string> messages = Messages(r.out);
  ASSERT_FALSE(messages.empty());
  const std::string expected = c.last_message;
  if (expected.back() == ' ') {
    EXPECT_EQ(messages.back().rfind(expected, 0), 0u) << messages.back();
  } else {
    EXPECT_EQ(messages.back(), expected);
  }
}

const LoggedFailureCase kLoggedFailureCases[] = {
    {"FileMissing", SimOptions::Reply::Ok, true, false, "File does not exist"},
    {"DeviceRefuses", SimOptions::Reply::Err, false, false, "Invalid device response: ERR: "},
    {"LocalPortInUse", SimOptions::Reply::Ok, false, true, "ERROR: Invalid argument (local port "},
};

INSTANTIATE_TEST_SUITE_P(Cases, CliLoggedFailureTest, ::testing::ValuesIn(kLoggedFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An image that exists but cannot be opened: the error the window would show in its prompt.
TEST_F(CliProgramTest, UnopenableImageExitsWithThreeAndItsMessage) {
  const std::string file = dir_.PathOf("fw.sock");
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(file.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, file.c_str(), file.size() + 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);  // the socket file stays; opening it fails even for root

  const ChildResult r = RunChild({kProgram, file, "127.0.0.1", "--port", "9"});
  EXPECT_EQ(r.exit_code, 3) << r.out << r.err;
  EXPECT_EQ(r.err, "zelkora-flash-cli: Unable to open file \"" + file + "\".\n");
  EXPECT_EQ(Messages(r.out), std::vector<std::string>{"**** Flash ESP with [" + file + "]"});
}

// Another program sends the same image: the one line names the cause.
TEST_F(CliProgramTest, ImageInUseExitsWithThreeAndNamesTheCause) {
  const std::string file = dir_.WriteFile("fw.bin", DeviceImage(100));
  const int holder = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);  // as a sender holds it

  const ChildResult r = RunChild({kProgram, file, "127.0.0.1", "--port", "9"});
  ::close(holder);
  EXPECT_EQ(r.exit_code, 3) << r.out << r.err;
  EXPECT_EQ(r.err, "zelkora-flash-cli: Image file is in use by another program: " + file + "\n");
}

// A name that would split a log line or reach the terminal raw is shown escaped.
TEST_F(CliProgramTest, FileNameIsShownEscaped) {
  StartDevice();
  const std::string file = dir_.WriteFile("fw\n\x1b[2J.bin", DeviceImage(1460));

  const ChildResult r = RunChild(Args(file));
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  const std::string shown = file.substr(0, file.size() - 11) + "fw\\n\\x1b[2J.bin";
  EXPECT_EQ(Messages(r.out).front(), "**** Flash ESP with [" + shown + "]");
}

// Ctrl-C or SIGTERM while the device holds the reply wait (10 s): the run ends at once, says
// so last, and the program exits 130.
class CliInterruptTest : public CliProgramTest, public ::testing::WithParamInterface<int> {};

TEST_P(CliInterruptTest, CancelsTheRunAndExitsWith130) {
  SimOptions options;
  options.reply = SimOptions::Reply::None;
  StartDevice(options);
  const std::string file = dir_.WriteFile("fw.bin", DeviceImage(1460));

  ChildOptions child;
  child.signal_when = "Send invitation";
  child.signal_number = GetParam();
  const auto start = std::chrono::steady_clock::now();
  const ChildResult r = RunChild(Args(file), child);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_code, 130) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  ASSERT_FALSE(Messages(r.out).empty());
  EXPECT_EQ(Messages(r.out).back(), "Update cancelled: interrupted");
  EXPECT_LT(took, std::chrono::seconds(5)) << "the 10 s reply wait was not cut short";
}

INSTANTIATE_TEST_SUITE_P(Signals, CliInterruptTest, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& info) {
                           return info.param == SIGINT ? "Interrupt" : "Terminate";
                         });

// The same at the terminal's password prompt, for one board (the board asks) and for several
// (one prompt before the runs): the echo is back, nothing more is sent, exit 130.
struct PromptSignalCase {
  const char* name;
  int signal;
  bool several;
};

void PrintTo(const PromptSignalCase& c, std::ostream* os) {
  *os << c.name;
}

class CliPromptSignalTest : public CliProgramTest,
                            public ::testing::WithParamInterface<PromptSignalCase> {};

TEST_P(CliPromptSignalTest, CancelsLikeAnywhereElse) {
  const PromptSignalCase& c = GetParam();
  SimOptions device;
  device.password = "secret";
  StartDevice(device);
  const std::string file = dir_.WriteFile("fw.bin", DeviceImage(1460));
  std::vector<std::string> argv = Args(file);
  if (c.several) {
    argv = {kProgram, file, "127.0.0.1", "127.0.0.2", "--port", std::to_string(device_->UdpPort())};
  }
  ChildOptions child;
  child.environment = {"ZELKORA_FLASH_PASSWORD"};
  child.error_output = ErrorOutput::TerminalWithInput;
  child.signal_when = c.several ? "Password for the devices: " : "Password for the device at ";
  child.signal_number = c.signal;

  const ChildResult r = RunChild(argv, child);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_code, 130) << r.out << r.err;
  EXPECT_NE(r.err.find(child.signal_when), std::string::npos) << r.err;
  EXPECT_TRUE(r.terminal_echoes) << "the echo stayed off";
  const std::vector<std::string> messages = Messages(r.out);
  ASSERT_FALSE(messages.empty()) << r.err;
  EXPECT_EQ(messages.back(), "Update cancelled: interrupted");
  if (c.several) {
    EXPECT_EQ(messages.size(), 1u) << "no run starts: " << r.out;
    EXPECT_EQ(device_->Sessions().size(), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, CliPromptSignalTest,
                         ::testing::Values(PromptSignalCase{"Interrupt", SIGINT, false},
                                           PromptSignalCase{"Terminate", SIGTERM, false},
                                           PromptSignalCase{"InterruptSeveral", SIGINT, true},
                                           PromptSignalCase{"TerminateSeveral", SIGTERM, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct UsageCase {
  const char* name;
  std::vector<std::string> args;
  const char* first_line;
};

void PrintTo(const UsageCase& c, std::ostream* os) {
  *os << c.name;
}

class CliUsageTest : public ::testing::TestWithParam<UsageCase> {};

TEST_P(CliUsageTest, ExitsWithTwoAndAHint) {
  std::vector<std::string> argv = {kProgram};
  argv.insert(argv.end(), GetParam().args.begin(), GetParam().args.end());
  const ChildResult r = RunChild(argv);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, std::string("zelkora-flash-cli: ") + GetParam().first_line + "\n" + kHint);
}

const UsageCase kUsageCases[] = {
    {"NoArguments", {}, "missing FILE and ADDRESS"},
    {"NoAddress", {"fw.bin"}, "missing ADDRESS"},
    {"UnknownOption", {"fw.bin", "127.0.0.1", "--baud", "9600"}, "unknown option '--baud'"},
    // Before any traffic: "--port abc" once reached the network, "--local-port abc" drew a port.
    {"PortNotANumber",
     {"fw.bin", "127.0.0.1", "--port", "abc"},
     "option '--port' needs a whole number from 1 to 65535, not 'abc'"},
    {"LocalPortNotANumber",
     {"fw.bin", "127.0.0.1", "--local-port", "abc"},
     "option '--local-port' needs a whole number from 1 to 65535, not 'abc'"},
    {"AddressWithPort",
     {"fw.bin", "127.0.0.1:8266"},
     "address '127.0.0.1:8266' holds a port: give the port with --port"},
    // Typed text with a line break or ESC would split the error or reach the terminal raw.
    {"UnknownOptionWithEscape",
     {"fw.bin", "127.0.0.1", "--b\x1b[2Jaud"},
     "unknown option '--b\\x1b[2Jaud'"},
    {"TimeoutWithLineBreak",
     {"fw.bin", "--discovered", "--timeout", "1\n2"},
     "option '--timeout' takes whole seconds from 1 to 3600: '1\\n2'"},
    {"DiscoverTimeoutWithLineBreak",
     {"--discover", "--timeout", "1\n2"},
     "option '--timeout' takes whole seconds from 1 to 3600: '1\\n2'"},
    {"DiscoverUnknownOptionWithLineBreak", {"--discover", "--a\nll"}, "unknown option '--a\\nll'"},
    {"DiscoverArgumentWithEscape",
     {"--discover", "10.0.0.7\r\n\x1b[2J"},
     "unexpected argument '10.0.0.7\\r\\n\\x1b[2J'"},
};

INSTANTIATE_TEST_SUITE_P(Cases, CliUsageTest, ::testing::ValuesIn(kUsageCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The filesystem image goes as command 100; no firmware check stops it for its first byte.
TEST_F(CliProgramTest, FilesystemImageGoesToTheFilesystemArea) {
  StartDevice();
  const std::string image = std::string("\0\x01littlefs", 10) + std::string(2 * 1460, 'f');
  const std::string file = dir_.WriteFile("fs.bin", image);

  const ChildResult r = RunChild(Args(file, {"--filesystem"}));
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  const sim::SimSession session = OnlySession();
  EXPECT_EQ(session.command, 100);
  EXPECT_EQ(session.invitation.rfind("100 ", 0), 0u) << session.invitation;
  EXPECT_EQ(session.received, image);
  EXPECT_EQ(session.verdict, "OK");
}

// --compress against a device that takes the gzip stream and one whose firmware is older.
TEST_F(CliProgramTest, CompressSendsTheStreamOrThePlainImageAfterARefusal) {
  for (const auto no_gzip : {SimOptions::NoGzip::Takes, SimOptions::NoGzip::End}) {
    SimOptions o;
    o.no_gzip = no_gzip;
    StartDevice(o);
    const std::string image = zelkora::testing::FirmwareLikeBytes(30 * 1000);
    const std::string file = dir_.WriteFile("fw.bin", image);

    const ChildResult r = RunChild(Args(file, {"--compress"}));
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    const bool refused = no_gzip == SimOptions::NoGzip::End;
    ASSERT_TRUE(device_->WaitSessions(refused ? 2 : 1, 10000));
    const std::vector<sim::SimSession> sessions = device_->Sessions();
    ASSERT_EQ(sessions.size(), refused ? 2u : 1u);
    EXPECT_TRUE(zelkora::testing::Gunzip(sessions.front().received) == image);
    EXPECT_EQ(sessions.back().verdict, "OK");
    const std::vector<std::string> messages = Messages(r.out);
    const bool fell_back =
        std::count(messages.begin(), messages.end(),
                   "The device does not take compressed images; sending it uncompressed") == 1;
    EXPECT_EQ(fell_back, refused) << r.out;
    if (refused) {
      EXPECT_TRUE(sessions.back().received == image) << "the plain image follows";
    }
    device_.reset();
  }
}

// --json: the log goes to standard error, and the board's result, at the end, to standard
// output. The bytes sent are those that went: the gzip stream's with --compress.
struct JsonCase {
  const char* name;
  SimOptions::Reply reply;
  bool compress;
  int exit_code;
  const char* result;
  const char* message;  // a prefix when it ends in a blank
};

void PrintTo(const JsonCase& c, std::ostream* os) {
  *os << c.name;
}

class CliJsonTest : public CliProgramTest, public ::testing::WithParamInterface<JsonCase> {};

TEST_P(CliJsonTest, ResultOnStdoutLogOnStderr) {
  const JsonCase& c = GetParam();
  SimOptions device;
  device.reply = c.reply;
  StartDevice(device);
  const std::string image =
      c.compress ? zelkora::testing::FirmwareLikeBytes(30 * 1000) : DeviceImage(3 * 1460 + 1);
  const std::string file = dir_.WriteFile("fw.bin", image);
  std::vector<std::string> extra{"--json"};
  if (c.compress) extra.push_back("--compress");

  const ChildResult r = RunChild(Args(file, extra));
  EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err;
  const std::vector<std::string> log = Messages(r.err);
  ASSERT_FALSE(log.empty());
  std::size_t sent = 0;
  if (c.exit_code == 0) sent = OnlySession().received.size();
  if (c.compress) {
    EXPECT_LT(sent, image.size()) << "the image did not go compressed";
  }

  const auto parsed = nlohmann::json::parse(r.out);
  ASSERT_EQ(parsed.size(), 1u) << r.out;
  const auto& board = parsed[0];
  EXPECT_EQ(board["address"], "127.0.0.1");
  EXPECT_FALSE(board.contains("name"));
  EXPECT_EQ(board["port"], device_->UdpPort());
  EXPECT_EQ(board["result"], c.result);
  const std::string message = c.message;
  if (message.back() == ' ') {
    EXPECT_EQ(board["message"].get<std::string>().rfind(message, 0), 0u) << board["message"];
    EXPECT_EQ(board["message"], log.back()) << "the summary is the log's last word";
  } else {
    EXPECT_EQ(board["message"], message);
  }
  EXPECT_GE(board["seconds"].get<double>(), 0.0);
  EXPECT_EQ(board["bytes_sent"], sent);
  EXPECT_EQ(board["image_bytes"], image.size());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliJsonTest,
    ::testing::Values(JsonCase{"Updated", SimOptions::Reply::Ok, false, 0, "updated", "updated"},
                      JsonCase{"Compressed", SimOptions::Reply::Ok, true, 0, "updated", "updated"},
                      JsonCase{"Refused", SimOptions::Reply::Err, false, 1, "failed",
                               "Invalid device response: ERR: "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliProgramTest, JsonAfterASignalSaysCancelled) {
  SimOptions options;
  options.reply = SimOptions::Reply::None;
  StartDevice(options);
  const std::string file = dir_.WriteFile("fw.bin", DeviceImage(1460));
  ChildOptions child;
  child.signal_when = "Send invitation";
  child.signal_number = SIGINT;

  const ChildResult r = RunChild(Args(file, {"--json"}), child);
  EXPECT_EQ(r.exit_code, 130) << r.out << r.err;
  EXPECT_EQ(Messages(r.err).back(), "Update cancelled: interrupted");
  const auto parsed = nlohmann::json::parse(r.out);
  ASSERT_EQ(parsed.size(), 1u) << r.out;
  EXPECT_EQ(parsed[0]["result"], "cancelled");
  EXPECT_EQ(parsed[0]["message"], "Update cancelled: interrupted");
  EXPECT_EQ(parsed[0]["bytes_sent"], 0);
}

// The password from each source against a device that has one. The password must show
// nowhere: not in the verbose log, not on the terminal.
enum class PasswordFrom { File, Environment, Prompt, FileBeforeEnvironment, Nowhere };

struct PasswordRunCase {
  const char* name;
  PasswordFrom from;
  std::string given;    // what the source holds
  const char* failure;  // the failure's log line; none: the device is updated
};

void PrintTo(const PasswordRunCase& c, std::ostream* os) {
  *os << c.name;
}

class CliPasswordRunTest : public CliProgramTest,
                           public ::testing::WithParamInterface<PasswordRunCase> {};

const std::string kDevicePassword = "pw 7f3c wörd";

TEST_P(CliPasswordRunTest, SourceAnswersTheDevice) {
  const PasswordRunCase& c = GetParam();
  SimOptions device;
  device.password = kDevicePassword;
  StartDevice(device);
  const std::string image = DeviceImage(3 * 1460);
  const std::string file = dir_.WriteFile("fw.bin", image);

  std::vector<std::string> extra = {"--verbose"};
  ChildOptions child;
  child.environment = {"ZELKORA_FLASH_PASSWORD"};  // none unless the case sets one
  switch (c.from) {
    case PasswordFrom::File:
      extra.insert(extra.end(), {"--password-file", dir_.WriteFile("pw.txt", c.given + "\n")});
      break;
    case PasswordFrom::Environment:
      child.environment = {"ZELKORA_FLASH_PASSWORD=" + c.given};
      break;
    case PasswordFrom::Prompt:
      child.error_output = ErrorOutput::TerminalWithInput;
      child.prompt = "Password for the device at 127.0.0.1: ";
      child.keys = c.given + "\n";
      break;
    case PasswordFrom::FileBeforeEnvironment:
      extra.insert(extra.end(), {"--password-file", dir_.WriteFile("pw.txt", c.given + "\r\n")});
      child.environment = {"ZELKORA_FLASH_PASSWORD=wrong " + c.given};
      break;
    case PasswordFrom::Nowhere:
      break;
  }

  const ChildResult r = RunChild(Args(file, extra), child);
  if (c.failure == nullptr) {
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    const sim::SimSession session = OnlySession();
    EXPECT_EQ(session.auth_reply, "OK");
    EXPECT_EQ(session.received, image);
    EXPECT_EQ(session.verdict, "OK");
  } else {
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    // The frees that the verbose trace shows come after it.
    const std::vector<std::string> messages = Messages(r.out);
    EXPECT_NE(std::find(messages.begin(), messages.end(), c.failure), messages.end()) << r.out;
  }
  if (c.from == PasswordFrom::Prompt) {
    EXPECT_NE(r.err.find(child.prompt), std::string::npos) << r.err;
  } else {
    EXPECT_EQ(r.err, "");
  }
  if (!c.given.empty()) {
    EXPECT_EQ(r.out.find(c.given), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find(c.given), std::string::npos) << r.err;
  }
}

const PasswordRunCase kPasswordRunCases[] = {
    {"FromFile", PasswordFrom::File, kDevicePassword, nullptr},
    {"FromEnvironment", PasswordFrom::Environment, kDevicePassword, nullptr},
    {"FromPrompt", PasswordFrom::Prompt, kDevicePassword, nullptr},
    {"FileBeforeEnvironment", PasswordFrom::FileBeforeEnvironment, kDevicePassword, nullptr},
    {"WrongPassword", PasswordFrom::File, "not the password", "Device refused the password"},
    {"NothingTyped", PasswordFrom::Prompt, "", "No password given: the device requires one"},
    {"NoneGiven", PasswordFrom::Nowhere, "", "No password given: the device requires one"},
};

INSTANTIATE_TEST_SUITE_P(Cases, CliPasswordRunTest, ::testing::ValuesIn(kPasswordRunCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A password file that cannot serve is a usage error, found before the device hears anything.
TEST(CliPasswordFileTest, UnreadableFileExitsWithTwoBeforeAnyTraffic) {
  TempDir dir;
  const std::string image = dir.WriteFile("fw.bin", DeviceImage(100));
  const std::string missing = dir.PathOf("pw.txt");
  // A device port of our own: any datagram sent to it would wait in its queue.
  const int device = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ASSERT_EQ(::bind(device, reinterpret_cast<sockaddr*>(&address), size), 0);
  ::getsockname(device, reinterpret_cast<sockaddr*>(&address), &size);

  const ChildResult r =
      RunChild({kProgram, image, "127.0.0.1", "--port", std::to_string(ntohs(address.sin_port)),
                "--password-file", missing});
  char byte = 0;
  const ssize_t queued = ::recv(device, &byte, 1, MSG_DONTWAIT);
  ::close(device);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "") << "not even the first log line";
  EXPECT_EQ(r.err, "zelkora-flash-cli: password file '" + missing + "' does not exist\n");
  EXPECT_EQ(queued, -1) << "a datagram reached the device";
}

TEST(CliHelpTest, PrintsUsageOnStdoutAndExitsWithZero) {
  const ChildResult r = RunChild({kProgram, "--help"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out.rfind("Usage: zelkora-flash-cli [--filesystem] FILE ADDRESS", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("ZELKORA_FLASH_PASSWORD"), std::string::npos) << "the password sources";
  EXPECT_EQ(r.err, "");
}

TEST(CliVersionTest, PrintsTheBuildsVersionAndExitsWithZero) {
  const ChildResult r = RunChild({kProgram, "--version"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, std::string("zelkora-flash-cli ") + zelkora::kVersion + "\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(CliProgramTest, DrawsTheBarOnATerminal) {
  StartDevice();
  const std::string file = dir_.WriteFile("fw.bin", DeviceImage(8 * 1460));

  ChildOptions options;
  options.error_output = ErrorOutput::Terminal;
  const ChildResult r = RunChild(Args(file), options);
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  // Redrawn in place: every frame starts with a carriage return; the full one ends the line.
  EXPECT_EQ(r.err.rfind("\r[", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("\r[########################################] 100%\n"), std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("\n"), r.err.size() - 1) << "one line only: " << r.err;
  EXPECT_EQ(Messages(r.out).back(), kSuccessLines.back());
}

// Nobody reads the log any more: the device must still be updated.
TEST_F(CliProgramTest, GoesOnWhenTheLogReaderHasGone) {
  StartDevice();
  const std::string image = DeviceImage(4 * 1460);
  const std::string file = dir_.WriteFile("fw.bin", image);

  ChildOptions options;
  options.stdout_reader_gone = true;
  const ChildResult r = RunChild(Args(file, {"--verbose"}), options);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const sim::SimSession session = OnlySession();
  EXPECT_EQ(session.received, image);
  EXPECT_EQ(session.verdict, "OK");
}

}  // namespace
}  // namespace zelkora::cli
