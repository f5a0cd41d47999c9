// ota-device-sim: the simulated device as a program of its own, for trying the tool by hand.
#include <chrono>
#include <csignal>
#include <exception>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "net/net_platform.h"
#include "sim/device_sim.h"
#include "sim/sim_options.h"
#include "sim/test_image.h"
#include "zelkora_version.h"

namespace {

// The handler only sets this flag, since little else is allowed inside a signal handler; the loop
// in main does the actual stopping.
volatile std::sig_atomic_t g_stop = 0;

extern "C" void OnSignal(int) {
  g_stop = 1;
}

int Run(const std::vector<std::string>& arguments) {
  using namespace zelkora::sim;
  const SimCommandLine line = ParseSimArguments(arguments);
  if (!line.error.empty()) {
    std::cerr << "ota-device-sim: " << line.error << " (see --help)" << std::endl;
    return 2;
  }
  if (line.help) {
    std::cout << SimUsage() << std::flush;
    return 0;
  }
  if (line.version) {
    std::cout << "ota-device-sim " << zelkora::kVersion << std::endl;
    return 0;
  }
  if (!line.image_file.empty()) {
    std::string error;
    if (!WriteTestImage(line.image_file, line.image_size, &error)) {
      std::cerr << "ota-device-sim: cannot write " << line.image_file << ": " << error << std::endl;
      return 1;
    }
    std::cout << "wrote a test image of " << line.image_size << " bytes to " << line.image_file
              << std::endl;
    return 0;
  }

  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);

  DeviceSim device(line.options);
  // Whoever reads the output (a person, a test) sees each event as it happens.
  device.OnEvent = [](const std::string& event) { std::cout << event << std::endl; };
  try {
    device.Start();
  } catch (const std::exception& e) {
    std::cerr << "ota-device-sim: " << e.what() << std::endl;
    return 1;
  }
  while (!g_stop && device.Running())
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  device.Stop();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The socket library for the whole run, started before anything else as in every program.
  const std::string failure = zelkora::net::StartupFailure();
  if (!failure.empty()) {
    std::cerr << "ota-device-sim: " << failure << std::endl;
    return 1;
  }
  const int code = Run(std::vector<std::string>(argv + 1, argv + argc));
  zelkora::net::Cleanup();
  return code;
}
