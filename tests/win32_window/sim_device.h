#pragma once

// ota-device-sim.exe on a loopback port of its own, for the window to flash.

#include <memory>
#include <string>
#include <vector>

#include "child_program_win32.h"
#include "support/temp_dir.h"

namespace zelkora::testing {

// An image the device takes: magic byte first, and a flash size in its header that fits.
inline std::string DeviceImage(std::size_t n) {
  std::string bytes = ImageBytes(n);
  bytes[3] = 0;
  return bytes;
}

class Device {
 public:
  explicit Device(std::vector<std::string> options = {}) {
    static const std::string kListening = "listening for invitations on 127.0.0.1:";
    std::vector<std::string> argv = {ProgramPath(ZF_SIM_PROGRAM), "--port", "0", "--zero-delay"};
    argv.insert(argv.end(), options.begin(), options.end());
    // Under Wine a program started beside many others now and then ends before it has said
    // anything; a later start works.
    for (int attempt = 0; attempt < 3 && port_.empty(); ++attempt) {
      program_ = std::make_unique<ChildProgram>(argv);
      std::string line;
      while (program_->ReadLine(&line) && line.rfind(kListening, 0) != 0) {
      }
      if (line.rfind(kListening, 0) == 0) port_ = line.substr(kListening.size());
    }
  }
  const std::string& Port() const { return port_; }
  std::string Said() const { return program_->Out() + program_->Err(); }
  // Reads what the device says until a line holds `text`; false when it ended before.
  bool WaitForLine(const std::string& text) {
    std::string line;
    while (program_->ReadLine(&line)) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  // Reads what the device says until it has ended (a device started with --once).
  std::string SaidToTheEnd() {
    std::string line;
    while (program_->ReadLine(&line)) {
    }
    return Said();
  }

 private:
  std::unique_ptr<ChildProgram> program_;
  std::string port_;
};

}  // namespace zelkora::testing
