#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zelkora {

// Runs a program without a shell (argv[0] its absolute path), its input and error output
// closed, and gives its standard output when it exits with status 0 within timeout_ms. A
// program that takes longer is killed. Gives at most 64 KiB.
std::optional<std::string> CommandOutput(const std::vector<std::string>& argv, int timeout_ms);

}  // namespace zelkora
