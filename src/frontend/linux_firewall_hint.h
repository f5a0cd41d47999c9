#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zelkora {

// Where the hint reads what it needs; tests give fakes.
struct TLinuxFirewallReaders {
  // A file's contents; nullopt when it cannot be read.
  std::function<std::optional<std::string>(const std::string& path)> read_file;
  // The standard output of a program (argv[0] its absolute path) that ran, within a short
  // bound, to exit status 0; nullopt otherwise.
  std::function<std::optional<std::string>(const std::vector<std::string>& argv)> run;
  static TLinuxFirewallReaders Real();
};

// Lines naming an active ufw or firewalld that keeps incoming connections out, each with the
// command that lets the board's connection in: the port range the tool draws from, or the
// typed port. Nothing is changed.
std::vector<std::string> LinuxFirewallHints(const TLinuxFirewallReaders& readers,
                                            std::int64_t local_port, bool random_local_port);

}  // namespace zelkora
