// The Windows programs as a user runs them: zelkora-flash-cli.exe updates ota-device-sim.exe
// over loopback, and what the device saved is byte for byte the image.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <windows.h>
#include <winsock2.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "child_program_win32.h"
#include "support/temp_dir.h"
#include "support/under_wine.h"

namespace zelkora::testing {
namespace {

constexpr int kLimitMs = 60000;  // a guard against a hanging program, not a measurement
const std::string kListening = "listening for invitations on 127.0.0.1:";

std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// An image the device takes: magic byte first, and a flash size in its header that fits.
std::string DeviceImage(std::size_t n) {
  std::string bytes = ImageBytes(n);
  bytes[3] = 0;
  return bytes;
}

// A socket of the test itself holding a loopback port, so that nothing else takes it.
class HeldPort {
 public:
  HeldPort(int type, bool listen) {
    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data);
    socket_ = ::socket(AF_INET, type, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    int size = sizeof address;
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        (!listen || ::listen(socket_, 1) == 0) &&
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
      port_ = ntohs(address.sin_port);
    }
  }
  ~HeldPort() {
    Release();
    ::WSACleanup();
  }
  void Release() {
    if (socket_ != INVALID_SOCKET) ::closesocket(socket_);
    socket_ = INVALID_SOCKET;
  }
  std::string Port() const { return std::to_string(port_); }

 private:
  SOCKET socket_ = INVALID_SOCKET;
  int port_ = 0;
};

std::vector<std::string> Lines(const std::string& out) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = out.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line.size() > 13 ? line.substr(13) : line);  // without the time stamp
  }
  return lines;
}

bool Contains(const std::vector<std::string>& lines, const std::string& wanted) {
  for (const std::string& line : lines) {
    if (line == wanted) return true;
  }
  return false;
}

// The UDP port a started device says it listens on; empty when it ended first.
std::string ListeningPort(ChildProgram& device) {
  std::string line;
  while (device.ReadLine(&line)) {
    if (line.rfind(kListening, 0) == 0) return line.substr(kListening.size());
  }
  return {};
}

class FlashProgram : public ::testing::Test {
 protected:
  const std::string cli_ = ProgramPath(ZF_CLI_PROGRAM);
  const std::string sim_ = ProgramPath(ZF_SIM_PROGRAM);
  TempDir dir_;
};

TEST_F(FlashProgram, UpdatesTheSimulatedDevice) {
  // A name outside ASCII and of several pieces with a short last one.
  const std::string image = DeviceImage(40 * 1460 + 321);
  const std::string file = dir_.WriteFile("\xC3\xA4ly \xE5\x9B\xBA\xE4\xBB\xB6.bin", image);
  const std::string saved = dir_.PathOf("saved.bin");

  ChildProgram device({sim_, "--port", "0", "--once", "--zero-delay", "--save-to", saved});
  ASSERT_TRUE(device.Started()) << sim_;
  const std::string port = ListeningPort(device);
  ASSERT_FALSE(port.empty()) << device.Out() << device.Err();

  HeldPort local(SOCK_STREAM, /*listen=*/false);
  local.Release();  // free again, and not the one every run draws first
  ChildProgram cli({cli_, file, "127.0.0.1", "--port", port, "--local-port", local.Port()});
  ASSERT_TRUE(cli.Started()) << cli_;
  ASSERT_EQ(cli.Finish(kLimitMs), 0) << cli.Out() << cli.Err();
  EXPECT_EQ(device.Finish(kLimitMs), 0) << device.Out() << device.Err();

  const std::vector<std::string> log = Lines(cli.Out());
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), "**** Flash ESP with [" + file + "]");
  EXPECT_TRUE(Contains(log, "*** successfull updated ***")) << cli.Out();
  const std::string received = ReadBytes(dir_.Path() / "saved.bin");
  EXPECT_EQ(received.size(), image.size());
  EXPECT_TRUE(received == image) << "the saved bytes differ from the image";
}

// --json: the result on standard output, the log on standard error; the image's size is read
// through its name outside ASCII.
TEST_F(FlashProgram, JsonGivesTheResultOnStandardOutput) {
  const std::string image = DeviceImage(4 * 1460);
  const std::string file = dir_.WriteFile("\xC3\xA4ly.bin", image);
  ChildProgram device({sim_, "--port", "0", "--once", "--zero-delay"});
  ASSERT_TRUE(device.Started()) << sim_;
  const std::string port = ListeningPort(device);
  ASSERT_FALSE(port.empty()) << device.Out() << device.Err();

  HeldPort local(SOCK_STREAM, /*listen=*/false);
  local.Release();
  ChildProgram cli(
      {cli_, file, "127.0.0.1", "--port", port, "--local-port", local.Port(), "--json"});
  ASSERT_TRUE(cli.Started()) << cli_;
  ASSERT_EQ(cli.Finish(kLimitMs), 0) << cli.Out() << cli.Err();
  EXPECT_EQ(device.Finish(kLimitMs), 0) << device.Out() << device.Err();

  EXPECT_TRUE(Contains(Lines(cli.Err()), "*** successfull updated ***")) << cli.Err();
  const auto parsed = nlohmann::json::parse(cli.Out());
  ASSERT_EQ(parsed.size(), 1u) << cli.Out();
  EXPECT_EQ(parsed[0]["result"], "updated");
  EXPECT_EQ(parsed[0]["port"], std::stoi(port));
  EXPECT_EQ(parsed[0]["bytes_sent"], image.size());
  EXPECT_EQ(parsed[0]["image_bytes"], image.size());
}

// The trace and the error line carry the system's own number and text.
TEST_F(FlashProgram, LocalPortInUseShowsTheSystemError) {
  const std::string file = dir_.WriteFile("fw.bin", DeviceImage(100));
  HeldPort busy(SOCK_STREAM, /*listen=*/true);
  ChildProgram cli(
      {cli_, file, "127.0.0.1", "--port", "9", "--local-port", busy.Port(), "--verbose"});
  ASSERT_TRUE(cli.Started()) << cli_;
  EXPECT_EQ(cli.Finish(kLimitMs), 1) << cli.Out() << cli.Err();
  const std::vector<std::string> log = Lines(cli.Out());
  EXPECT_TRUE(Contains(log, "Lsnr: Error:: 10048,Address already in use")) << cli.Out();
  EXPECT_TRUE(Contains(
      log, "ERROR: Invalid argument (local port " + busy.Port() + ": Address already in use)"))
      << cli.Out();
}

// A device that never connects back: the engine's line, then the firewall's, where the system
// tells. Wine's firewall tells nothing, and then nothing is added.
TEST_F(FlashProgram, NoDeviceConnectionAddsOnlyWhatTheFirewallTells) {
  const std::string file = dir_.WriteFile("fw.bin", DeviceImage(100));
  ChildProgram device({sim_, "--port", "0", "--once", "--never-connect"});
  ASSERT_TRUE(device.Started()) << sim_;
  const std::string port = ListeningPort(device);
  ASSERT_FALSE(port.empty()) << device.Out() << device.Err();
  HeldPort local(SOCK_STREAM, /*listen=*/false);
  local.Release();
  ChildProgram cli({cli_, file, "127.0.0.1", "--port", port, "--local-port", local.Port()});
  ASSERT_TRUE(cli.Started()) << cli_;
  EXPECT_EQ(cli.Finish(kLimitMs), 1) << cli.Out() << cli.Err();
  device.Finish(kLimitMs);

  const std::vector<std::string> log = Lines(cli.Out());
  const std::string engine_line =
      "No device connection on local port " + local.Port() + " (is a firewall blocking it?)";
  const auto at = std::find(log.begin(), log.end(), engine_line);
  ASSERT_NE(at, log.end()) << cli.Out();
  for (auto after = at + 1; after != log.end(); ++after) {
    EXPECT_TRUE(after->rfind("Windows Firewall blocks ", 0) == 0 ||
                after->rfind("To allow it, run as administrator: netsh advfirewall ", 0) == 0)
        << *after;
  }
  if (RunningUnderWine()) {
    EXPECT_EQ(at + 1, log.end()) << cli.Out();
  }
}

}  // namespace
}  // namespace zelkora::testing
