// The program on an X display of its own, with the test as its window manager, during a run
// that a device which never answers holds for 10 s: the window answers the window manager's
// probe at once all the while, and its close box ends the run and the program.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QString>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "frontend/saved_inputs.h"
#include "sim/device_sim.h"
#include "support/free_port.h"
#include "support/temp_dir.h"
#include "ui/saved_inputs_file.h"
#include "x_display.h"

namespace zelkora::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Where the Flash button is pressed, in the window: its stored place, which no label moves.
constexpr int kFlashX = 8 + 95;
constexpr int kFlashY = 104 + 20;
// In the sanitizer build: what system libraries leak on a real display is not the program's.
const std::string kLeakOptions = std::string("suppressions=") + ZF_SYSTEM_LEAKS;

class WindowOnADisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::SimOptions o;
    o.udp_port = 0;
    o.reply = sim::SimOptions::Reply::None;  // the run waits 10 s for an answer
    device_ = std::make_unique<sim::DeviceSim>(o);
    device_->OnEvent = [this](const std::string&) { invited_ = true; };
    device_->Start();

    TSavedInputs inputs;
    inputs.image_file = dir_.WriteFile("image.bin", ImageBytes(3000));
    inputs.device_address = "127.0.0.1";
    inputs.device_port = std::to_string(device_->UdpPort());
    inputs.random_local_port = false;
    inputs.local_port_text = std::to_string(UnusedPort());
    const std::string config = (dir_.Path() / "config").string();
    ASSERT_TRUE(SaveInputs(QString::fromStdString(config + "/zelkora/zelkora-flash.conf"), inputs));

    ASSERT_FALSE(display_.Name().empty()) << "Xvfb did not start";
    wm_ = std::make_unique<XWindowManager>(display_.Name());
    ASSERT_TRUE(wm_->Connected());
    program_ = std::make_unique<ChildProcess>(
        ZF_FLASH_PROGRAM, std::map<std::string, std::string>{{"DISPLAY", display_.Name()},
                                                             {"QT_QPA_PLATFORM", "xcb"},
                                                             {"QT_XCB_NO_XI2", "1"},
                                                             {"XDG_CONFIG_HOME", config},
                                                             {"LSAN_OPTIONS", kLeakOptions}});
    ASSERT_TRUE(program_->Started());
    window_ = wm_->WaitForWindow("Zelkora ESP8266 Flash", 20000);
    ASSERT_NE(window_, 0u) << "the window did not appear";
    // Its event loop runs once it answers.
    ASSERT_TRUE(wm_->Ping(window_, 20000).has_value());
  }

  // Clicks Flash; true once the device has the invitation.
  bool StartRun() {
    const auto start = Clock::now();
    wm_->Click(window_, kFlashX, kFlashY);
    while (!invited_ && Clock::now() - start < std::chrono::seconds(10))
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return invited_;
  }

  TempDir dir_;
  std::unique_ptr<sim::DeviceSim> device_;
  std::atomic<bool> invited_{false};
  XDisplay display_;
  std::unique_ptr<XWindowManager> wm_;
  std::unique_ptr<ChildProcess> program_;
  xcb_window_t window_ = 0;
};

TEST_F(WindowOnADisplayTest, WindowAnswersEveryPingWithinASecondWhileARunIsHeld) {
  ASSERT_TRUE(StartRun()) << "the click on Flash started no run";
  // The device's silence holds the run 10 s; the probes cover all of it and a little more.
  double longest = 0;
  int pings = 0;
  const auto start = Clock::now();
  while (Clock::now() - start < std::chrono::milliseconds(10500)) {
    const std::optional<double> took = wm_->Ping(window_, 1000);
    ++pings;
    ASSERT_TRUE(took.has_value()) << "ping " << pings << " not answered within 1 s";
    longest = std::max(longest, *took);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::printf("[ measured ] %d pings during the held run, the longest answered in %.1f ms\n", pings,
              longest);
  RecordProperty("longest_ping_ms", std::to_string(longest));

  wm_->Close(window_);
  const std::optional<int> status = program_->Wait(10000);
  ASSERT_TRUE(status.has_value()) << "the program did not end";
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);
}

TEST_F(WindowOnADisplayTest, CloseBoxDuringARunEndsTheProgramWithZeroWithinASecond) {
  ASSERT_TRUE(StartRun()) << "the click on Flash started no run";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // well inside the 10 s wait
  const auto closed = Clock::now();
  wm_->Close(window_);
  const std::optional<int> status = program_->Wait(15000);
  const double took = std::chrono::duration<double, std::milli>(Clock::now() - closed).count();
  ASSERT_TRUE(status.has_value()) << "the program did not end";
  ASSERT_TRUE(WIFEXITED(*status)) << "ended by a signal: a thread left behind aborts the end";
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  std::printf("[ measured ] the program ended %.0f ms after the close box\n", took);
  EXPECT_LT(took, 1000) << "the run's wait was not cut short";
}

}  // namespace
}  // namespace zelkora::testing
