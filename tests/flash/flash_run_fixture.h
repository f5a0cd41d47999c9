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
#include "flash/flash_events.h"
#include "flash/flash_outcome.h"
#include "flash/flash_request.h"
#include "flash/image_file.h"
#include "flash/local_port.h"
#include "flash/run_flash.h"
#include "net/cancel_token.h"
#include "sim/device_sim.h"
#include "support/fd_leak_check.h"
#include "support/free_port.h"
#include "support/temp_dir.h"

namespace zelkora::testing {

// What a front end hears from a flash run.
class FakeEvents : public IFlashEvents {
 public:
  std::optional<std::string> password;  // the answer to PasswordWanted
  std::vector<std::string> password_asked_for;
  // Called when a password is wanted, before the answer is given (a prompt that is up).
  std::function<void()> on_password;

  std::vector<std::string> lines;
  std::vector<int> positions;
  std::function<void(int)> on_progress;  // called with each position, after it is recorded
  std::function<void(const std::string&)> on_line;  // called with each line, after it is kept
  int max = -1;
  std::string local_port;  // the last port the run chose

  void LogLine(std::string_view line) override {
    lines.emplace_back(line);
    if (on_line) on_line(lines.back());
  }
  void Progress(int position, int m) override {
    max = m;
    positions.push_back(position);
    if (on_progress) on_progress(position);
  }
  void LocalPortChosen(const std::string& text) override { local_port = text; }
  std::optional<std::string> PasswordWanted(std::string_view device_address) override {
    password_asked_for.emplace_back(device_address);
    if (on_password) on_password();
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

}  // namespace zelkora::testing

namespace zelkora {

inline void PrintTo(TFlashResult result, std::ostream* os) {
  static const char* const kNames[] = {"Updated", "Failed", "Cancelled", "Error"};
  *os << kNames[static_cast<int>(result)];
}

}  // namespace zelkora

namespace zelkora::testing {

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
    request_.random_local_port = true;
    request_.local_port_text = "";
    ports_ = [this] { return 10000 + static_cast<int>(port_draws_() % 22767); };
  }

  void TearDown() override {
    sim_.reset();
    if (fds_before_ >= 0) {
      EXPECT_EQ(OpenDescriptorCount(), fds_before_) << "a descriptor stayed open after the run";
    }
  }

  // Starts a simulated device on an ephemeral loopback port and points the request at it.
  sim::DeviceSim& StartDevice(sim::SimOptions options = {}) {
    options.udp_port = 0;
    sim_ = std::make_unique<sim::DeviceSim>(options);
    sim_->Start();
    request_.device_address = options.bind_address;
    request_.device_port = std::to_string(sim_->UdpPort());
    return *sim_;
  }

  std::string Image(std::size_t size, const std::string& name = "firmware.bin") {
    image_ = ImageBytes(size);
    request_.image_file = dir_.WriteFile(name, image_);
    return request_.image_file;
  }

  TFlashResult Run(TFlashTimings timings = FastTimings()) { return RunOutcome(timings).result; }

  TFlashOutcome RunOutcome(TFlashTimings timings = FastTimings(),
                           const TCancelToken& cancel = TCancelToken()) {
    events_.local_port.clear();  // the text shows what was typed until the run draws
    return RunFlash(request_, events_, cancel, timings, ports_);
  }

  // The local port text as the window shows it after the run.
  std::string LocalPortText() const {
    return events_.local_port.empty() ? request_.local_port_text : events_.local_port;
  }

  // The session the device saw, once it has ended.
  sim::SimSession Session() {
    EXPECT_TRUE(sim_->WaitSessions(1, 5000)) << "the device saw no complete session";
    auto sessions = sim_->Sessions();
    return sessions.empty() ? sim::SimSession{} : sessions.front();
  }

  TempDir dir_;
  TFlashRequest request_;
  FakeEvents events_;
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
