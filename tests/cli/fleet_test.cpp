// Several devices from one command, each a simulated device on a loopback address of its own
// that connects back from that address.

#include <unistd.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "child_process.h"
#include "cli/fleet.h"
#include "sim/device_sim.h"
#include "string_sink.h"
#include "support/fd_leak_check.h"
#include "support/gzip_bytes.h"
#include "support/temp_dir.h"

namespace zelkora::cli {
namespace {

using testing::ChildResult;
using testing::RunChild;
using testing::StringSink;
using zelkora::testing::ImageBytes;
using zelkora::testing::OpenDescriptorCount;
using zelkora::testing::TempDir;

// Descriptors of this process open on the file.
int DescriptorsOn(const std::string& file) {
  int count = 0;
  std::error_code error;
  const std::filesystem::path wanted = std::filesystem::canonical(file, error);
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    std::error_code e;
    if (std::filesystem::read_symlink(entry.path(), e) == wanted) ++count;
  }
  return count;
}

PasswordPlatform NoPasswords() {
  PasswordPlatform platform;
  platform.environment = [](const char*) { return std::optional<std::string>(); };
  platform.input_is_terminal = [] { return false; };
  platform.prompt = [](const std::string&) { return std::optional<std::string>(); };
  return platform;
}

// The devices on 127.0.0.2 and up, all at one UDP port, as --port names one for all.
class Fleet {
 public:
  explicit Fleet(std::vector<sim::SimOptions> devices) {
    for (int attempt = 0; attempt < 20 && devices_.empty(); ++attempt) {
      try {
        int port = 0;
        for (std::size_t i = 0; i < devices.size(); ++i) {
          sim::SimOptions o = devices[i];
          o.bind_address = Address(i);
          o.udp_port = port;
          o.once = true;
          devices_.push_back(std::make_unique<sim::DeviceSim>(o));
          devices_.back()->OnEvent = on_event;
          devices_.back()->Start();
          port = devices_.front()->UdpPort();
        }
        port_ = port;
      } catch (const std::runtime_error&) {
        devices_.clear();  // that port was taken on one of the addresses: another one
      }
    }
  }
  static std::string Address(std::size_t i) { return "127.0.0." + std::to_string(i + 2); }
  sim::DeviceSim& Device(std::size_t i) { return *devices_.at(i); }
  int Port() const { return port_; }
  std::size_t Size() const { return devices_.size(); }

  static inline std::function<void(const std::string&)> on_event;

 private:
  std::vector<std::unique_ptr<sim::DeviceSim>> devices_;
  int port_ = 0;
};

TEST(FleetTest, GoodDevicesUpdatedWhileOthersFailOrSayNothing) {
  TempDir dir;
  std::string image = ImageBytes(40 * 1460);
  image[3] = 0;  // a flash size every device takes
  const std::string file = dir.WriteFile("fw.bin", image);
  const int fds_before = OpenDescriptorCount();

  // Measured on the devices' threads while image bytes arrive.
  std::atomic<int> most_on_image{0};
  Fleet::on_event = [&](const std::string& line) {
    if (line.rfind("connected from", 0) != 0 && line.rfind("verdict", 0) != 0) return;
    const int n = DescriptorsOn(file);
    int seen = most_on_image.load();
    while (n > seen && !most_on_image.compare_exchange_weak(seen, n)) {
    }
  };
  sim::SimOptions good;  // pauses a second before and after its "OK": the runs overlap
  sim::SimOptions failing;
  failing.zero_delay = true;
  failing.final_text = "ERROR[7]: MD5 verification failed\n";
  sim::SimOptions silent;
  silent.reply = sim::SimOptions::Reply::None;
  auto fleet = std::make_unique<Fleet>(std::vector{good, failing, good, silent});
  ASSERT_EQ(fleet->Size(), 4u) << "no UDP port free on all four addresses";

  CliOptions options;
  options.file = file;
  for (std::size_t i = 0; i < fleet->Size(); ++i)
    options.addresses.push_back(Fleet::Address(i));
  options.port = std::to_string(fleet->Port());
  PasswordSource passwords(NoPasswords());
  StringSink out;
  StringSink err;
  TFlashTimings timings;
  timings.reply_wait = 2000;

  int code = -1;
  {
    const TCancelToken cancel;  // its wake handle goes with it
    code = RunFleet(options, passwords, cancel, out, err, timings);
  }
  Fleet::on_event = nullptr;

  EXPECT_EQ(code, 1);
  EXPECT_EQ(err.All(), "");
  const std::string all = out.All();
  EXPECT_NE(all.find("127.0.0.2: updated\n"
                     "127.0.0.3: Update failed: ERROR[7]: MD5 verification failed\n"
                     "127.0.0.4: updated\n"
                     "127.0.0.5: No device response (invitation sent 4 times)\n"),
            std::string::npos)
      << all;
  for (const std::size_t i : {0u, 2u}) {
    ASSERT_TRUE(fleet->Device(i).WaitSessions(1, 10000));
    EXPECT_EQ(fleet->Device(i).Sessions().front().received, image);
    EXPECT_EQ(fleet->Device(i).Sessions().front().verdict, "OK");
  }

  // Every log line names its device; the silent device's wait spans the others' lines.
  std::vector<std::string> owners;
  std::size_t start = 0;
  while (start < all.size()) {
    const std::size_t end = all.find('\n', start);
    const std::string line = all.substr(start, end - start);
    start = end + 1;
    if (line.find(": updated") != std::string::npos || line.find("127.0.0.") != 0) continue;
    owners.push_back(line.substr(0, line.find(':')));
  }
  const auto first_silent = std::find(owners.begin(), owners.end(), "127.0.0.5");
  const auto last_silent = std::find(owners.rbegin(), owners.rend(), "127.0.0.5").base();
  ASSERT_NE(first_silent, owners.end());
  EXPECT_NE(std::find(first_silent, last_silent, "127.0.0.2"), last_silent)
      << "the runs did not overlap:\n"
      << all;

  EXPECT_EQ(most_on_image.load(), 1) << "the image is held once, for every run";
  EXPECT_EQ(DescriptorsOn(file), 0);
  // The devices keep their own sockets until they stop.
  fleet.reset();
  EXPECT_EQ(OpenDescriptorCount(), fds_before) << "a descriptor stayed open after the runs";
}

// The program itself: the same through main, one process, every device updated.
TEST(FleetProgramTest, EveryDeviceUpdatedExitsWithZero) {
  TempDir dir;
  std::string image = ImageBytes(8 * 1460);
  image[3] = 0;
  const std::string file = dir.WriteFile("fw.bin", image);
  sim::SimOptions device;
  device.zero_delay = true;
  Fleet fleet({device, device, device});
  ASSERT_EQ(fleet.Size(), 3u) << "no UDP port free on all three addresses";

  const ChildResult r =
      RunChild({ZF_CLI_PROGRAM, file, Fleet::Address(0), "[" + Fleet::Address(1) + "]",
                Fleet::Address(2), "--port", std::to_string(fleet.Port()), "--jobs", "2"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("127.0.0.2: updated\n127.0.0.3: updated\n127.0.0.4: updated\n"),
            std::string::npos)
      << r.out;
  for (std::size_t i = 0; i < fleet.Size(); ++i) {
    ASSERT_TRUE(fleet.Device(i).WaitSessions(1, 10000));
    EXPECT_EQ(fleet.Device(i).Sessions().front().received, image);
  }
}

// --json: one object per address, in the order given, on standard output; the log and the
// summary lines on standard error.
TEST(FleetProgramTest, JsonHasEveryBoardAndTheSecondName) {
  TempDir dir;
  std::string image = ImageBytes(8 * 1460);
  image[3] = 0;
  const std::string file = dir.WriteFile("fw.bin", image);
  sim::SimOptions good;
  good.zero_delay = true;
  sim::SimOptions failing = good;
  failing.final_text = "ERROR[7]: MD5 verification failed\n";
  Fleet fleet({good, failing, good});
  ASSERT_EQ(fleet.Size(), 3u) << "no UDP port free on all three addresses";
  const int port = fleet.Port();

  const ChildResult r =
      RunChild({ZF_CLI_PROGRAM, file, Fleet::Address(0), Fleet::Address(1), Fleet::Address(2),
                "0x7f000002", "--port", std::to_string(port), "--json"});
  EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
  EXPECT_NE(r.err.find("\n127.0.0.3: Update failed: ERROR[7]: MD5 verification failed\n"),
            std::string::npos)
      << r.err;
  auto parsed = nlohmann::json::parse(r.out);
  ASSERT_EQ(parsed.size(), 4u) << r.out;
  for (auto& board : parsed) {
    EXPECT_GE(board["seconds"].get<double>(), 0.0);
    board.erase("seconds");  // how long is the machine's
  }
  const auto board = [&](const char* address, const char* result, const char* message,
                         std::size_t sent) {
    return nlohmann::json{{"address", address}, {"port", port},
                          {"result", result},   {"message", message},
                          {"bytes_sent", sent}, {"image_bytes", image.size()}};
  };
  EXPECT_EQ(parsed,
            nlohmann::json::array(
                {board("127.0.0.2", "updated", "updated", image.size()),
                 board("127.0.0.3", "failed", "Update failed: ERROR[7]: MD5 verification failed",
                       image.size()),
                 board("127.0.0.4", "updated", "updated", image.size()),
                 board("0x7f000002", "skipped", "same board as 127.0.0.2: updated once", 0)}));
}

// Streamed and compressed, to boards whose flash is slower than loopback.
TEST(FleetProgramTest, StreamedCompressedImageReachesEveryDevice) {
  TempDir dir;
  const std::string image = zelkora::testing::FirmwareLikeBytes(300 * 1000);
  const std::string file = dir.WriteFile("fw.bin", image);
  sim::SimOptions device;
  device.zero_delay = true;
  device.erase_ms = 2;
  Fleet fleet({device, device, device});
  ASSERT_EQ(fleet.Size(), 3u) << "no UDP port free on all three addresses";

  const ChildResult r =
      RunChild({ZF_CLI_PROGRAM, file, Fleet::Address(0), Fleet::Address(1), Fleet::Address(2),
                "--port", std::to_string(fleet.Port()), "--jobs", "2", "--stream", "--compress"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("127.0.0.2: updated\n127.0.0.3: updated\n127.0.0.4: updated\n"),
            std::string::npos)
      << r.out;
  for (std::size_t i = 0; i < fleet.Size(); ++i) {
    ASSERT_TRUE(fleet.Device(i).WaitSessions(1, 10000));
    EXPECT_TRUE(zelkora::testing::Gunzip(fleet.Device(i).Sessions().front().received) == image);
  }
}

// What every run would find alike stops them all before any device hears of it.
TEST(FleetTest, ImageProblemIsOneLineBeforeAnyRun) {
  TempDir dir;
  const std::string file = dir.WriteFile("fw.bin", "");
  CliOptions options;
  options.file = file;
  options.addresses = {"127.0.0.2", "127.0.0.3"};
  options.port = "9";
  PasswordSource passwords(NoPasswords());
  const TCancelToken cancel;
  StringSink out;
  StringSink err;
  std::vector<BoardReport> reports;
  EXPECT_EQ(RunFleet(options, passwords, cancel, out, err, TFlashTimings{}, &reports), 1);
  ASSERT_EQ(out.writes.size(), 1u);
  EXPECT_EQ(out.writes.front().substr(13), "Image file is empty\n");
  // Every board's result says so, for a script that reads them.
  ASSERT_EQ(reports.size(), 2u);
  for (const BoardReport& report : reports) {
    EXPECT_EQ(report.result, "failed");
    EXPECT_EQ(report.message, "Image file is empty");
    EXPECT_EQ(report.port, 9);
  }
}

// The log as it is written; a test may act on a line as it comes.
class WatchedSink final : public ITextSink {
 public:
  void Write(std::string_view bytes) override {
    all.append(bytes);
    if (on_write) on_write(all);
  }
  std::string all;
  std::function<void(const std::string& all)> on_write;
};

// With --verbose the sockets' closing trace follows the line that ended each run, a cancel's
// too: the summary still says why each board ended.
TEST(FleetTest, SummaryGivesTheReasonUnderVerboseAndAfterACancel) {
  TempDir dir;
  std::string image = ImageBytes(4 * 1460);
  image[3] = 0;
  const std::string file = dir.WriteFile("fw.bin", image);
  sim::SimOptions failing;
  failing.zero_delay = true;
  failing.final_text = "ERROR[7]: MD5 verification failed\n";
  sim::SimOptions silent;
  silent.reply = sim::SimOptions::Reply::None;
  Fleet fleet({failing, silent});
  ASSERT_EQ(fleet.Size(), 2u) << "no UDP port free on both addresses";

  CliOptions options;
  options.file = file;
  options.addresses = {Fleet::Address(0), Fleet::Address(1)};
  options.port = std::to_string(fleet.Port());
  options.verbose = true;
  PasswordSource passwords(NoPasswords());
  WatchedSink out;
  StringSink err;
  int code = -1;
  {
    TCancelToken cancel;
    // Once the first run has ended and the second waits for its reply (10 s).
    out.on_write = [&](const std::string& all) {
      if (all.find("127.0.0.2: ") != std::string::npos &&
          all.find(" Update failed: ") != std::string::npos &&
          all.find("127.0.0.3: ", all.find(" Send invitation")) != std::string::npos) {
        cancel.Cancel("interrupted");
      }
    };
    code = RunFleet(options, passwords, cancel, out, err);
  }
  EXPECT_EQ(code, 130) << out.all;
  EXPECT_NE(out.all.find("\n127.0.0.2: Update failed: ERROR[7]: MD5 verification failed\n"
                         "127.0.0.3: Update cancelled: interrupted\n"),
            std::string::npos)
      << out.all;
  EXPECT_NE(out.all.find("SocketClose"), std::string::npos) << "no trace: --verbose unseen";
}

// Stands in for the runs: which devices were run, and as what.
class RecordedRuns {
 public:
  explicit RecordedRuns(std::function<TFlashOutcome(const std::string& address)> outcome = {})
      : outcome_(std::move(outcome)) {}
  BoardRun Run() {
    return [this](const TFlashRequest& request, IFlashEvents&, const TCancelToken&) {
      {
        const std::lock_guard lock(mutex_);
        runs_.insert(request.device_address + " at " + request.device_port);
      }
      return outcome_ ? outcome_(request.device_address) : TFlashOutcome{};
    };
  }
  std::string Joined() const {
    std::string joined;
    for (const std::string& r : runs_)
      joined += (joined.empty() ? "" : "|") + r;
    return joined;
  }

 private:
  std::function<TFlashOutcome(const std::string&)> outcome_;
  std::mutex mutex_;
  std::set<std::string> runs_;
};

struct SpellingCase {
  const char* name;
  std::vector<std::string> addresses;
  std::map<std::string, std::string> found_ports;  // as --discovered gives them
  std::string runs;                                // each run's address and port, sorted
  std::string summary;
};

void PrintTo(const SpellingCase& c, std::ostream* os) {
  *os << c.name;
}

class FleetSpellings : public ::testing::TestWithParam<SpellingCase> {};

// One board named twice is updated once, as first given; every later name says so and counts
// as no failure. Nothing here reaches a device: the runs are stand-ins.
TEST_P(FleetSpellings, OneBoardOneRun) {
  const SpellingCase& c = GetParam();
  TempDir dir;
  CliOptions options;
  options.file = dir.WriteFile("fw.bin", ImageBytes(1460));
  options.addresses = c.addresses;
  options.found_ports = c.found_ports;
  options.port = "8266";
  PasswordSource passwords(NoPasswords());
  StringSink out;
  StringSink err;
  RecordedRuns runs;
  const TCancelToken cancel;
  EXPECT_EQ(RunFleet(options, passwords, cancel, out, err, runs.Run()), 0) << out.All();
  EXPECT_EQ(runs.Joined(), c.runs);
  EXPECT_EQ(out.All(), c.summary);
  EXPECT_EQ(err.All(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FleetSpellings,
    ::testing::Values(
        // Spellings the system's resolver reads as one address.
        SpellingCase{"NumericSpellings",
                     {"127.0.0.2", "127.000.000.002", "0x7f000002", "2130706434", "127.2"},
                     {},
                     "127.0.0.2 at 8266",
                     "127.0.0.2: updated\n"
                     "127.000.000.002: same board as 127.0.0.2: updated once\n"
                     "0x7f000002: same board as 127.0.0.2: updated once\n"
                     "2130706434: same board as 127.0.0.2: updated once\n"
                     "127.2: same board as 127.0.0.2: updated once\n"},
        SpellingCase{"LaterSpellingNamesTheFirst",
                     {"127.0.0.3", "127.0.0.2", "0177.0.0.3", "0x7f.2"},
                     {},
                     "127.0.0.2 at 8266|127.0.0.3 at 8266",
                     "127.0.0.3: updated\n"
                     "127.0.0.2: updated\n"
                     "0177.0.0.3: same board as 127.0.0.3: updated once\n"
                     "0x7f.2: same board as 127.0.0.2: updated once\n"},
        SpellingCase{"IPv6Spellings",
                     {"::1", "0:0:0:0:0:0:0:1", "::ffff:127.0.0.2", "127.0.0.2"},
                     {},
                     "::1 at 8266|::ffff:127.0.0.2 at 8266",
                     "::1: updated\n"
                     "0:0:0:0:0:0:0:1: same board as ::1: updated once\n"
                     "::ffff:127.0.0.2: updated\n"
                     "127.0.0.2: same board as ::ffff:127.0.0.2: updated once\n"},
        // Each run reports its own failure to resolve.
        SpellingCase{"UnresolvedStayRunsOfTheirOwn",
                     {"nosuch.invalid", "NOSUCH.INVALID"},
                     {},
                     "NOSUCH.INVALID at 8266|nosuch.invalid at 8266",
                     "nosuch.invalid: updated\nNOSUCH.INVALID: updated\n"},
        // A board found at another port than the typed one is another service.
        SpellingCase{"SameAddressOtherPort",
                     {"0x7f000002", "127.0.0.2"},
                     {{"127.0.0.2", "3232"}},
                     "0x7f000002 at 8266|127.0.0.2 at 3232",
                     "0x7f000002: updated\n127.0.0.2: updated\n"},
        SpellingCase{"FoundAtTheTypedPort",
                     {"0x7f000002", "127.0.0.2"},
                     {{"127.0.0.2", "8266"}},
                     "0x7f000002 at 8266",
                     "0x7f000002: updated\n127.0.0.2: same board as 0x7f000002: updated once\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Whatever one board's job throws, a failed allocation too, is that board's summary line; the
// others go on and the process lives.
TEST(FleetTest, JobThatThrowsIsItsBoardsFailure) {
  TempDir dir;
  CliOptions options;
  options.file = dir.WriteFile("fw.bin", ImageBytes(1460));
  options.addresses = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"};
  options.port = "8266";
  PasswordSource passwords(NoPasswords());
  StringSink out;
  StringSink err;
  RecordedRuns runs([](const std::string& address) {
    if (address == "127.0.0.3") throw std::runtime_error("lost\n\x1b[2J");
    if (address == "127.0.0.4") throw std::bad_alloc();
    if (address == "127.0.0.5") throw 5;
    return TFlashOutcome{};
  });
  const TCancelToken cancel;
  EXPECT_EQ(RunFleet(options, passwords, cancel, out, err, runs.Run()), 1);
  EXPECT_EQ(runs.Joined(),
            "127.0.0.2 at 8266|127.0.0.3 at 8266|127.0.0.4 at 8266|127.0.0.5 at 8266");
  EXPECT_EQ(out.All(),
            "127.0.0.2: updated\n"
            "127.0.0.3: The update stopped: lost\\n\\x1b[2J.\n"
            "127.0.0.4: The update stopped: out of memory.\n"
            "127.0.0.5: The update stopped: unexpected failure.\n");
  EXPECT_EQ(err.All(), "");
}

}  // namespace
}  // namespace zelkora::cli
