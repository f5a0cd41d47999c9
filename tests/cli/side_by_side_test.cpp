// Two command lines started at the same moment, each to its own device: every program draws
// the same first random port, and both updates must still go through.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "sim/device_sim.h"
#include "support/temp_dir.h"

namespace zelkora::cli {
namespace {

using testing::ChildResult;
using testing::RunChild;
using zelkora::testing::ImageBytes;
using zelkora::testing::TempDir;

TEST(SideBySide, TwoProgramsWithDrawnPortsBothUpdate) {
  TempDir dir;
  std::string image = ImageBytes(20 * 1460);
  image[3] = 0;  // a flash size every device takes
  constexpr int kPrograms = 2;
  std::vector<std::string> files;  // each its own: a sender holds its image for itself
  std::vector<std::unique_ptr<sim::DeviceSim>> devices;
  for (int i = 0; i < kPrograms; ++i) {
    sim::SimOptions options;
    options.bind_address = "127.0.0.1";
    options.udp_port = 0;
    options.once = true;
    // The device's own pauses keep both listeners open for a while, so that they overlap.
    devices.push_back(std::make_unique<sim::DeviceSim>(options));
    devices.back()->Start();
    files.push_back(dir.WriteFile("fw" + std::to_string(i) + ".bin", image));
  }

  std::vector<ChildResult> results(kPrograms);
  std::vector<std::thread> programs;
  for (int i = 0; i < kPrograms; ++i) {
    programs.emplace_back([&, i] {
      results[i] = RunChild({ZF_CLI_PROGRAM, files[i], "127.0.0.1", "--port",
                             std::to_string(devices[i]->UdpPort()), "--verbose"});
    });
  }
  for (auto& program : programs)
    program.join();

  std::vector<int> ports;
  for (int i = 0; i < kPrograms; ++i) {
    SCOPED_TRACE("program " + std::to_string(i));
    EXPECT_EQ(results[i].exit_code, 0) << results[i].out << results[i].err;
    ASSERT_TRUE(devices[i]->WaitSessions(1, 10000));
    const sim::SimSession session = devices[i]->Sessions().front();
    EXPECT_EQ(session.verdict, "OK");
    EXPECT_EQ(session.received, image);
    ports.push_back(session.tcp_port);
  }
  EXPECT_NE(ports[0], ports[1]);
}

}  // namespace
}  // namespace zelkora::cli
