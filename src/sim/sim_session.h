#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "sim/device_sim.h"
#include "sim/sim_net.h"

namespace zelkora::sim {

// What a data connection needs from the device around it.
struct SessionContext {
  std::function<void(const std::string&)> event;
  std::function<bool()> stopping;
};

// Waits in short slices so that a stop is seen at once; false when the device is stopping.
bool Pause(const SessionContext& context, int ms);

constexpr int kFirmwareCommand = 0;
constexpr int kFilesystemCommand = 100;

// "OK" or the "ERROR[n]: ..." line (without its LF) that devices give for these image bytes,
// written by this invitation command; takes_gzip: a gzip image holding firmware passes.
std::string Verdict(std::string_view image, const std::string& expected_md5,
                    int command = kFirmwareCommand, bool takes_gzip = true);

// Connects back to the tool (address of `tool`, port of the session) and takes the image, as
// the options script it. Fills connected, received and verdict of the session.
void RunDataConnection(const SimOptions& options, const net::Address& tool, SimSession& session,
                       const SessionContext& context);

}  // namespace zelkora::sim
