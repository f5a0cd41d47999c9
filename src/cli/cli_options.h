#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/discover_options.h"
#include "flash/flash_request.h"

namespace zelkora::cli {

inline constexpr std::string_view kProgramName = "zelkora-flash-cli";

// What the command line asks for; the texts go to the flash run as typed.
struct CliOptions {
  std::string file;
  std::vector<std::string> addresses;  // one or more, brackets taken off
  std::string port = "8266";
  bool port_given = false;  // --port: also for ".local" names, whose boards announce theirs
  int jobs = 4;             // runs at the same time, with more than one address
  std::optional<std::string> local_port;  // none: the run draws a random port
  bool verbose = false;
  bool filesystem = false;                   // FILE is the device's filesystem image
  bool compress = false;                     // a plain firmware image goes gzipped
  bool stream = false;                       // the image goes without waiting for each count
  std::optional<std::string> password_file;  // its first line is the device's password
  bool discovered = false;                   // also every board a browse finds
  bool json = false;  // the log on standard error, each board's result on standard output
  int discover_timeout_seconds = 3;  // how long that browse listens
  // Addresses a browse found, and ".local" names a board answered for, at the port each
  // announced; every other address has `port`.
  std::map<std::string, std::string> found_ports;
  std::map<std::string, std::string> found_names;  // addresses a browse found: board names
};

enum class CliAction { Run, Discover, Help, Version, UsageError };

struct CliParse {
  CliAction action = CliAction::UsageError;
  CliOptions options;
  std::string error;  // UsageError: one line, without the program name
  DiscoverOptions discover;
};

// Reads the arguments after the program name. "--" ends the options, so that a file whose
// name starts with "-" can be given; "--help" anywhere outside a value wins, then
// "--version".
CliParse ParseCommandLine(std::span<const std::string> args);

std::string UsageText();

// The flash run these options ask for, to the device at this address.
TFlashRequest FlashRequestFor(const CliOptions& options, const std::string& address);

}  // namespace zelkora::cli
