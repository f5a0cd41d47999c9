#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/device_sim.h"

namespace zelkora::sim {

// The program's command line, taken apart.
struct SimCommandLine {
  SimOptions options;
  bool help = false;
  bool version = false;
  std::string image_file;  // --write-image: the file to write, and its size
  std::int64_t image_size = 0;
  std::string error;  // one line naming the bad argument; empty when all are good
};

// The arguments after the program name.
SimCommandLine ParseSimArguments(const std::vector<std::string>& args);

// The --help text: a usage line, then one line per option.
std::string SimUsage();

}  // namespace zelkora::sim
