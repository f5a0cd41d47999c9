// zelkora-flash-cli --discover as a user runs it, in the suite's own network against two
// simulated devices on loopback.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <functional>
#include <memory>

#include "child_process.h"
#include "own_network.h"
#include "sim/device_sim.h"
#include "support/temp_dir.h"

namespace zelkora::cli {
namespace {

using testing::ChildResult;
using testing::RunChild;

// Runs the built program as a child process against simulated devices on loopback and checks its
// exit code, its output and what the devices received. The fixture starts the devices a test asks
// for and keeps them until the test is over; RunChild then returns once the child has ended, with
// both streams captured. Some tests only list boards, others flash an image to boards found by
// browsing or typed by their ".local" name, and the rest cover cancelling, empty results and bad
// input. Log lines carry a time stamp, which is cut off or searched around before comparing.
const std::string kProgram = ZF_CLI_PROGRAM;

class DiscoverProgram : public ::testing::Test {
 protected:
  // Also runs for the parameterized fixtures that derive from this one, so their tests need no
  // check of their own.
  void SetUp() override { ZF_NEEDS_OWN_NETWORK(); }

  // The returned reference stays good when a later call grows the vector: only the unique_ptrs
  // move, not the devices they own. That is why a test can hold two devices at once.
  sim::DeviceSim& StartDevice(const std::string& name, const std::string& bind, int port,
                              const std::string& password = "",
                              std::function<void(const std::string&)> on_event = {}) {
    sim::SimOptions o;
    o.zero_delay = true;
    o.name = name;
    o.bind_address = bind;
    o.udp_port = port;
    o.password = password;
    devices_.push_back(std::make_unique<sim::DeviceSim>(o));
    // Set before Start, so that the callback is in place for the first event and is not replaced
    // while the device runs.
    devices_.back()->OnEvent = std::move(on_event);
    devices_.back()->Start();
    return *devices_.back();
  }

  std::vector<std::unique_ptr<sim::DeviceSim>> devices_;
};

// The kitchen is started first but expected last, so the order in the table can't come from the
// order of starting. NAME is 17 wide here: the 15 characters of "esp8266-kitchen" and two spaces.
TEST_F(DiscoverProgram, ListsBothDevicesSortedByName) {
  StartDevice("esp8266-kitchen", "127.0.0.2", 8266);
  StartDevice("esp8266-garage", "127.0.0.3", 3232, "secret");
  const ChildResult r = RunChild({kProgram, "--discover", "--timeout", "2"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            "NAME             HOST                   ADDRESS    PORT  BOARD    PASSWORD\n"
            "esp8266-garage   esp8266-garage.local   127.0.0.3  3232  generic  yes\n"
            "esp8266-kitchen  esp8266-kitchen.local  127.0.0.2  8266  generic  no\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(DiscoverProgram, JsonParsesBack) {
  StartDevice("esp8266-kitchen", "127.0.0.2", 8266);
  StartDevice("esp8266-garage", "127.0.0.3", 3232, "secret");
  const ChildResult r = RunChild({kProgram, "--discover", "--json", "--timeout=2"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Comparing parsed values leaves key order and spacing free, while the order of the boards in
  // the array still counts.
  const auto parsed = nlohmann::json::parse(r.out);
  EXPECT_EQ(parsed, nlohmann::json::parse(R"([
      {"name": "esp8266-garage", "host": "esp8266-garage.local", "address": "127.0.0.3",
       "addresses": ["127.0.0.3"], "port": 3232, "board": "generic", "password": true},
      {"name": "esp8266-kitchen", "host": "esp8266-kitchen.local", "address": "127.0.0.2",
       "addresses": ["127.0.0.2"], "port": 8266, "board": "generic", "password": false}])"));
}

// --discovered: each board found is updated at the port it announced, the one with a password
// too, with the password from the environment.
TEST_F(DiscoverProgram, DiscoveredUpdatesEveryBoardFoundAtItsOwnPort) {
  sim::DeviceSim& kitchen = StartDevice("esp8266-kitchen", "127.0.0.2", 8266);
  sim::DeviceSim& garage = StartDevice("esp8266-garage", "127.0.0.3", 3232, "secret");
  const zelkora::testing::TempDir dir;
  std::string image = zelkora::testing::ImageBytes(4 * 1460);
  image[3] = 0;  // a flash size every device takes
  const std::string file = dir.WriteFile("fw.bin", image);
  testing::ChildOptions options;
  options.environment = {"ZELKORA_FLASH_PASSWORD=secret"};

  const ChildResult r = RunChild({kProgram, file, "--discovered", "--timeout", "1"}, options);

  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  // The leading space is the end of the time stamp's column, so the text is matched from the start
  // of the message without knowing the time.
  EXPECT_NE(r.out.find(" Found esp8266-garage at 127.0.0.3:3232\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" Found esp8266-kitchen at 127.0.0.2:8266\n"), std::string::npos) << r.out;
  // One search for both lines also proves that they are adjacent and in name order, garage before
  // kitchen, though the kitchen was started first.
  EXPECT_NE(r.out.find("\n127.0.0.3: updated\n127.0.0.2: updated\n"), std::string::npos) << r.out;
  for (sim::DeviceSim* device : {&kitchen, &garage}) {
    // Must stay an ASSERT: front() below on an empty list is undefined behaviour. The wait is
    // needed because the child's exit does not by itself say that the device has recorded its
    // session.
    ASSERT_TRUE(device->WaitSessions(1, 10000));
    EXPECT_EQ(device->Sessions().front().received, image);
  }
}

// A typed ".local" name that the browse finds too names one board: updated once, as typed.
TEST_F(DiscoverProgram, DiscoveredBoardTypedByItsNameIsUpdatedOnce) {
  sim::DeviceSim& kitchen = StartDevice("esp8266-kitchen", "127.0.0.2", 8266);
  const zelkora::testing::TempDir dir;
  std::string image = zelkora::testing::ImageBytes(4 * 1460);
  image[3] = 0;
  const std::string file = dir.WriteFile("fw.bin", image);

  const ChildResult r =
      RunChild({kProgram, file, "--discovered", "esp8266-kitchen.local", "--timeout", "1"});

  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  // The leading newline pins the typed name to the start of a line. Typed targets come before the
  // browsed ones, so the address is the entry that gets reported as the duplicate.
  EXPECT_NE(r.out.find("\nesp8266-kitchen.local: updated\n"
                       "127.0.0.2: same board as esp8266-kitchen.local: updated once\n"),
            std::string::npos)
      << r.out;
  ASSERT_TRUE(kitchen.WaitSessions(1, 10000));
  // The output alone could claim a single update; the device's own count settles it.
  EXPECT_EQ(kitchen.Sessions().size(), 1u) << "updated twice";
}

// The messages of the log lines, without their time stamps.
std::vector<std::string> Messages(const std::string& log) {
  std::vector<std::string> messages;
  // Takes one line per newline found; text after the last newline is dropped, and an empty log
  // gives an empty list.
  for (std::size_t start = 0, end; (end = log.find('\n', start)) != std::string::npos;
       start = end + 1) {
    // Skips the 13 characters before the message. For a first line of 13 stamp characters and
    // "Hello", the newline is at 18 and the length is 18 - 0 - 13 = 5. Every line must have that
    // prefix: the length is unsigned and would wrap on a shorter one.
    messages.push_back(log.substr(start + 13, end - start - 13));
  }
  return messages;
}

// Gives back two things: the path of the written file as the result, and the bytes through image,
// for comparing with what a device received.
std::string DeviceImage(const zelkora::testing::TempDir& dir, std::string& image) {
  image = zelkora::testing::ImageBytes(4 * 1460);
  image[3] = 0;  // a flash size every device takes
  return dir.WriteFile("fw.bin", image);
}

// A board's ".local" name goes to the port the board announces; the log reads as with its
// address, and the verbose trace shows the lookup.
TEST_F(DiscoverProgram, LocalNameGoesToThePortItsBoardAnnounces) {
  sim::DeviceSim& garage = StartDevice("esp8266-garage", "127.0.0.3", 3232);
  const zelkora::testing::TempDir dir;
  std::string image;
  const std::string file = DeviceImage(dir, image);

  const ChildResult r = RunChild({kProgram, file, "esp8266-garage.local"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  ASSERT_TRUE(garage.WaitSessions(1, 10000));
  // A copy, used twice: its bytes must equal the image, and its md5 goes into the expected log, so
  // the test needs no digest code of its own.
  const sim::SimSession session = garage.Sessions().front();
  EXPECT_EQ(session.received, image);
  // The whole list is compared, so a line about the lookup in a run without --verbose would fail
  // here.
  EXPECT_EQ(Messages(r.out),
            (std::vector<std::string>{
                "**** Flash ESP with [" + file + "]",
                "Send invitation to ESP @ esp8266-garage.local with MD5[" + session.md5 + "]",
                "Wait for device data channel", "Sending data...", "***************************",
                "*** successfull updated ***", "*** device will reboot  ***",
                "***************************"}));

  // The same device takes a second update; only the trace is of interest this time.
  const ChildResult traced = RunChild({kProgram, file, "esp8266-garage.local", "--verbose"});
  EXPECT_EQ(traced.exit_code, 0) << traced.out << traced.err;
  const std::vector<std::string> messages = Messages(traced.out);
  // front() also demands that the lookup is the first thing logged, before any of the flashing
  // lines.
  EXPECT_EQ(messages.front(),
            "mDNS: esp8266-garage.local is 127.0.0.3, its update service at "
            "port 3232");
  EXPECT_NE(std::find(messages.begin(), messages.end(), "Udp: ResolvingEnd:: 127.0.0.3:3232"),
            messages.end())
      << traced.out;
}

// --port names the port, also for a ".local" name whose board announces another.
TEST_F(DiscoverProgram, PortOptionWinsOverTheAnnouncedPort) {
  sim::DeviceSim& garage = StartDevice("esp8266-garage", "127.0.0.3", 3232);
  sim::DeviceSim& beside = StartDevice("esp8266-beside", "127.0.0.3", 8266);
  const zelkora::testing::TempDir dir;
  std::string image;
  const std::string file = DeviceImage(dir, image);

  const ChildResult r = RunChild({kProgram, file, "esp8266-garage.local", "--port", "8266"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  // Waiting for the device that should be flashed comes first; the zero count for the other one
  // then means something.
  ASSERT_TRUE(beside.WaitSessions(1, 10000));
  EXPECT_EQ(garage.Sessions().size(), 0u);
}

// A name nobody answers for ends with the resolver's line and why; --json says the same.
TEST_F(DiscoverProgram, LocalNameNobodyAnswersSaysSo) {
  StartDevice("esp8266-garage", "127.0.0.3", 3232);  // answers for its own name only
  const zelkora::testing::TempDir dir;
  std::string image;
  const std::string file = DeviceImage(dir, image);

  const ChildResult r = RunChild({kProgram, file, "nobody-here.local", "--json"});
  EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
  const std::vector<std::string> messages = Messages(r.err);
  // With --json the log goes to standard error, leaving standard output to the JSON array parsed
  // below.
  ASSERT_EQ(messages.size(), 3u) << r.err;
  const std::string& last = messages.back();
  // rfind with position 0 can match only at the very start, so this is a prefix test.
  EXPECT_EQ(last.rfind("ERROR: ", 0), 0u) << last;
  EXPECT_TRUE(last.ends_with(" (no board answered for nobody-here.local)")) << last;
  const auto parsed = nlohmann::json::parse(r.out);
  ASSERT_EQ(parsed.size(), 1u) << r.out;
  EXPECT_EQ(parsed[0]["address"], "nobody-here.local");
  // No board announced a port for this name, so the entry shows 8266, though no --port was given.
  EXPECT_EQ(parsed[0]["port"], 8266);
  EXPECT_EQ(parsed[0]["result"], "failed");
  // The JSON message is the last log line word for word, without its time stamp.
  EXPECT_EQ(parsed[0]["message"], last);
}

// --discovered --json: the boards found carry their names; a typed name of one of them goes
// to its announced port, and the browse's address of it is that board again.
TEST_F(DiscoverProgram, DiscoveredJsonNamesTheBoardsFound) {
  sim::DeviceSim& kitchen = StartDevice("esp8266-kitchen", "127.0.0.2", 8266);
  sim::DeviceSim& garage = StartDevice("esp8266-garage", "127.0.0.3", 3232);
  const zelkora::testing::TempDir dir;
  std::string image;
  const std::string file = DeviceImage(dir, image);

  const ChildResult r = RunChild(
      {kProgram, file, "--discovered", "esp8266-garage.local", "--json", "--timeout", "1"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(r.err.find(" Found esp8266-kitchen at 127.0.0.2:8266\n"), std::string::npos) << r.err;
  auto parsed = nlohmann::json::parse(r.out);
  ASSERT_EQ(parsed.size(), 3u) << r.out;
  // Removed because the expected entries have no such key and the comparison below is exact; any
  // other additional key still fails it.
  for (auto& board : parsed)
    board.erase("seconds");
  // A null name leaves the key out altogether, which is what a typed target is expected to look
  // like; only boards from the browse carry a name.
  const auto board = [&image](const char* address, const char* name, int port, const char* result,
                              const char* message, std::size_t sent) {
    nlohmann::json b{{"address", address}, {"port", port},       {"result", result},
                     {"message", message}, {"bytes_sent", sent}, {"image_bytes", image.size()}};
    if (name != nullptr) b["name"] = name;
    return b;
  };
  // Two boards give three entries: the typed name first, then the browse's finds in name order.
  // The garage's second entry is skipped with 0 bytes sent, yet still states the full image size.
  EXPECT_EQ(parsed,
            nlohmann::json::array(
                {board("esp8266-garage.local", nullptr, 3232, "updated", "updated", image.size()),
                 board("127.0.0.3", "esp8266-garage", 3232, "skipped",
                       "same board as esp8266-garage.local: updated once", 0),
                 board("127.0.0.2", "esp8266-kitchen", 8266, "updated", "updated", image.size())}));
  ASSERT_TRUE(garage.WaitSessions(1, 10000));
  ASSERT_TRUE(kitchen.WaitSessions(1, 10000));
  EXPECT_EQ(garage.Sessions().size(), 1u) << "updated twice";
}

// Ctrl-C or SIGTERM while --discover listens: one line on standard error, nothing for a
// script to read, exit 130, long before the browse's time is up.
struct CancelCase {
  const char* name;
  int signal;
  bool json;
};

void PrintTo(const CancelCase& c, std::ostream* os) {
  *os << c.name;
}

// Takes SetUp and StartDevice from DiscoverProgram and GetParam from the interface class.
// TestWithParam would not do here, as it brings in ::testing::Test a second time.
class DiscoverProgramCancel : public DiscoverProgram,
                              public ::testing::WithParamInterface<CancelCase> {};

TEST_P(DiscoverProgramCancel, EndsWithOneLineAnd130) {
  const CancelCase& c = GetParam();
  // Atomic because the device's callback writes it while RunChild polls it, possibly from
  // different threads.
  std::atomic<bool> asked{false};
  // Once the device has answered a query, the child is surely browsing, so the signal hits the
  // listening phase and not the program's start.
  StartDevice("esp8266-kitchen", "127.0.0.2", 8266, "", [&asked](const std::string& event) {
    if (event.find("answered a query for its service") != std::string::npos) asked = true;
  });
  std::vector<std::string> argv{kProgram, "--discover", "--timeout", "60"};
  if (c.json) argv.push_back("--json");
  testing::ChildOptions options;
  options.signal_once = [&asked] { return asked.load(); };
  options.signal_number = c.signal;
  // A child that ignored the signal would be stopped here and show up as killed_at_limit, instead
  // of reaching the normal end of its browse.
  options.limit_ms = 30000;  // under the browse's 60 s

  const ChildResult r = RunChild(argv, options);
  EXPECT_FALSE(r.killed_at_limit);
  // Zero means the child was not ended by the signal but handled it and exited by itself. SIGTERM
  // gives 130 as well, not the 143 (128 + 15) a shell would report for a process it killed.
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_code, 130);
  // Holds for the JSON case too: no "[]" here, which would read as a finished browse that found
  // nothing.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Discovery cancelled: interrupted\n");
}

INSTANTIATE_TEST_SUITE_P(Signals, DiscoverProgramCancel,
                         ::testing::Values(CancelCase{"Interrupt", SIGINT, false},
                                           CancelCase{"TerminateJson", SIGTERM, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DiscoverProgram, DiscoveredWithNoBoardIsOneLineAndExitOne) {
  const zelkora::testing::TempDir dir;
  const std::string file = dir.WriteFile("fw.bin", zelkora::testing::ImageBytes(1460));
  const ChildResult r = RunChild({kProgram, file, "--discovered", "--timeout", "1"});
  EXPECT_EQ(r.exit_code, 1);
  // Here the sentence is a log line on standard output, so the 13 stamp characters are cut first;
  // plain --discover prints it bare. On output shorter than that substr throws, which GoogleTest
  // reports as a failure.
  EXPECT_EQ(r.out.substr(13), "No boards found in 1 s\n") << r.out;
  EXPECT_EQ(r.err, "");
}

// The args follow the program path, and both streams are compared whole, so a stray extra line
// fails the case.
struct ExitCase {
  const char* name;
  std::vector<std::string> args;
  int exit_code;
  std::string out;
  std::string err;
};

void PrintTo(const ExitCase& c, std::ostream* os) {
  *os << c.name;
}

class DiscoverProgramExits : public DiscoverProgram,
                             public ::testing::WithParamInterface<ExitCase> {};

// Nobody answers in the suite's own network unless a test starts a device.
TEST_P(DiscoverProgramExits, WithOneLine) {
  const ExitCase& c = GetParam();
  std::vector<std::string> argv{kProgram};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  const ChildResult r = RunChild(argv);
  EXPECT_EQ(r.exit_code, c.exit_code);
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.err, c.err);
}

// Exit code 1 stands for a browse that ran and found nothing, 2 for arguments that were refused.
// In the second case nothing is browsed, and even standard output stays empty.
INSTANTIATE_TEST_SUITE_P(
    Discover, DiscoverProgramExits,
    ::testing::Values(
        ExitCase{"NoneFound", {"--discover", "--timeout", "1"}, 1, "No boards found in 1 s\n", ""},
        ExitCase{"NoneFoundAsJson",
                 {"--discover", "--timeout", "1", "--json"},
                 1,
                 "[]\n",
                 "No boards found in 1 s\n"},
        ExitCase{"UsageError",
                 {"--discover", "--timeout", "soon"},
                 2,
                 "",
                 "zelkora-flash-cli: option '--timeout' takes whole seconds from 1 to 3600: "
                 "'soon'\nTry 'zelkora-flash-cli --help' for more information.\n"}),
    [](const auto& info) { return std::string(info.param.name); });

struct InterfacesCase {
  const char* name;
  std::string value;  // of ZELKORA_FLASH_MDNS_INTERFACES
  std::string shown;
};

void PrintTo(const InterfacesCase& c, std::ostream* os) {
  *os << c.name;
}

// Starts no devices, so it does without DiscoverProgram and its SetUp; the network check therefore
// stands in the test body.
class DiscoverProgramInterfaces : public ::testing::TestWithParam<InterfacesCase> {};

// A name from the environment is shown escaped: the line stays one line.
TEST_P(DiscoverProgramInterfaces, NoneNamedThatIsUp) {
  ZF_NEEDS_OWN_NETWORK();
  testing::ChildOptions options;
  options.environment = {"ZELKORA_FLASH_MDNS_INTERFACES=" + GetParam().value};
  const ChildResult r = RunChild({kProgram, "--discover", "--timeout", "1"}, options);
  EXPECT_EQ(r.exit_code, 1);
  // Unlike a browse that finds nothing, which also exits with 1, this one leaves standard output
  // empty and explains itself on standard error.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "zelkora-flash-cli: Discovery: no interface named " + GetParam().shown + " is up\n");
}

// In the second case the newline byte must come out as the two characters \n and the escape byte
// as the four characters \x1b, while the printable "[2J" passes unchanged.
INSTANTIATE_TEST_SUITE_P(Names, DiscoverProgramInterfaces,
                         ::testing::Values(InterfacesCase{"Plain", "nosuch0", "nosuch0"},
                                           InterfacesCase{"ControlBytes", "nosuch0\n\x1b[2J",
                                                          "nosuch0\\n\\x1b[2J"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zelkora::cli
