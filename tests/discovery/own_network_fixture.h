#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "own_network.h"
#include "sim/device_sim.h"

namespace zelkora::testing {

constexpr int kWaitMs = 3000;  // bounds a wait for something that must come

// Simulated devices on loopback in the suite's own network, each answering multicast DNS.
class OwnNetworkTest : public ::testing::Test {
 protected:
  void SetUp() override { ZF_NEEDS_OWN_NETWORK(); }

  sim::DeviceSim& StartDevice(const std::string& name, const std::string& bind,
                              const std::string& password = "") {
    sim::SimOptions o;
    o.name = name;
    o.bind_address = bind;
    o.udp_port = 0;
    o.zero_delay = true;
    o.password = password;
    devices_.push_back(std::make_unique<sim::DeviceSim>(o));
    sim::DeviceSim& device = *devices_.back();
    device.Start();
    EXPECT_TRUE(HasEvent(device, "multicast DNS: answering for " + name + ".local on lo"));
    return device;
  }

  // Waits until the device has reported an event starting with `prefix`.
  static bool HasEvent(const sim::DeviceSim& device, const std::string& prefix) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (std::chrono::steady_clock::now() < end) {
      for (const std::string& e : device.Events()) {
        if (e.rfind(prefix, 0) == 0) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  std::vector<std::unique_ptr<sim::DeviceSim>> devices_;
};

}  // namespace zelkora::testing
