#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "flash/block_socket.h"
#include "flash/exceptions.h"
#include "flash/flash_host.h"
#include "flash/flash_run.h"
#include "flash/image_file.h"
#include "flash/local_port.h"
#include "sim/device_sim.h"
#include "support/fd_leak_check.h"
#include "support/free_port.h"
#include "support/temp_dir.h"

namespace zelkora::testing {

// The window's inputs and outputs, as a flash run sees them.
class FakeHost : public IFlashHost {
 public:
  std::string filename = "firmware.bin";
  std::string address = "127.0.0.1";
  std::string port = "8266";
  std::string port_local;
  bool random_port = true;
  bool verbose = false;
  bool filesystem = false;
  std::optional<std::string> password;  // the answer to DevicePassword
  std::vector<std::string> password_asked_for;

  std::vector<std::string> lines;
  std::vector<int> positions;
  std::function<void(int)> on_progress;  // called with each position, after it is recorded
  int max = -1;
  int address_reads = 0;

  std::string InputText(FlashInput input) override {
    switch (input) {
      case FlashInput::ImageFile:
        return filename;
      case FlashInput::DeviceAddress:
        ++address_reads;
        return address;
      case FlashInput::DevicePort:
        return port;
      case FlashInput::LocalPortText:
        return port_local;
    }
    return {};
  }
  bool InputChecked(FlashCheck check) override {
    switch (check) {
      case FlashCheck::RandomLocalPort:
        return random_port;
      case FlashCheck::Verbose:
        return verbose;
      case FlashCheck::FilesystemImage:
        return filesystem;
    }
    return false;
  }
  void SetLocalPortText(const std::string& text) override { port_local = text; }
  void SetProgressPosition(int position) override {
    positions.push_back(position);
    if (on_progress) on_progress(position);
  }
  void SetProgressMax(int m) override { max = m; }
  void AppendLogLine(std::string_view line) override { lines.emplace_back(line); }
  std::optional<std::string> DevicePassword(std::string_view device_address) override {
    password_asked_for.emplace_back(device_address);
    return password;
  }

  // The lines without their time stamps; a malformed stamp fails the test.
  std::vector<std::string> Messages() const {
    static const std::regex stamp(R"(^\d\d.\d\d.\d\d \d\d\d )");
    std::vector<std::string> out;
    for (const auto& line : lines) {
      EXPECT_TRUE(std::regex_search(line, stamp)) << line;
      out.push_back(line.size() >= 13 ? line.substr(13) : line);
    }
    return out;
  }
};

enum class Outcome { Completed, Aborted };

inline void PrintTo(Outcome outcome, std::ostream* os) {
  *os << (outcome == Outcome::Completed ? "Completed" : "Aborted");
}

// A local port text for a run that must not draw its port: a port that is free right now.
inline std::string FreeLocalPort() {
  return std::to_string(UnusedPort());
}

inline bool Contains(const std::vector<std::string>& lines, const std::string& wanted) {
  for (const auto& l : lines)
    if (l == wanted) return true;
  return false;
}

inline TFlashTimings FastTimings() {
  TFlashTimings t;
  t.reply_wait = 2000;
  t.accept_wait = 2000;
  return t;
}

class FlashRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fds_before_ = OpenDescriptorCount();
    // Runs draw their port, as users' runs do, but from a sequence of the test's own: test
    // programs side by side then start at different places, and a port another test holds
    // at that moment is drawn again by the run itself. A port probed free and typed in could
    // be taken by anybody in the time the run needs to get to its bind.
    host_.random_port = true;
    host_.port_local = "";
    ports_ = [this] { return 10000 + static_cast<int>(port_draws_() % 22767); };
  }

  void TearDown() override {
    sim_.reset();
    if (fds_before_ >= 0) {
      EXPECT_EQ(OpenDescriptorCount(), fds_before_) << "a descriptor stayed open after the run";
    }
  }

  // Starts a simulated device on an ephemeral loopback port and points the host at it.
  sim::DeviceSim& StartDevice(sim::SimOptions options = {}) {
    options.udp_port = 0;
    sim_ = std::make_unique<sim::DeviceSim>(options);
    sim_->Start();
    host_.address = options.bind_address;
    host_.port = std::to_string(sim_->UdpPort());
    return *sim_;
  }

  std::string Image(std::size_t size, const std::string& name = "firmware.bin") {
    image_ = ImageBytes(size);
    host_.filename = dir_.WriteFile(name, image_);
    return host_.filename;
  }

  Outcome Run(TFlashTimings timings = FastTimings()) {
    TFlashRun run(host_, timings, ports_);
    try {
      run.Execute();
      return Outcome::Completed;
    } catch (const EAbort&) {
      return Outcome::Aborted;
    }
  }

  // The session the device saw, once it has ended.
  sim::SimSession Session() {
    EXPECT_TRUE(sim_->WaitSessions(1, 5000)) << "the device saw no complete session";
    auto sessions = sim_->Sessions();
    return sessions.empty() ? sim::SimSession{} : sessions.front();
  }

  TempDir dir_;
  FakeHost host_;
  std::string image_;
  std::unique_ptr<sim::DeviceSim> sim_;
  std::mt19937 port_draws_{std::random_device{}()};
  TLocalPortSource ports_;
  int fds_before_ = -1;
};

inline const std::vector<std::string> kSuccessLines = {
    "***************************",
    "*** successfull updated ***",
    "*** device will reboot  ***",
    "***************************",
};

}  // namespace zelkora::testing
