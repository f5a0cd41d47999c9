#include "cli/cli_options.h"

namespace zelkora::cli {

namespace {

enum class OptionKind { Port, LocalPort, Verbose, Help };

struct OptionName {
  std::string_view name;
  OptionKind kind;
  bool takes_value;
};

constexpr OptionName kOptions[] = {
    {"--port", OptionKind::Port, true},        {"--local-port", OptionKind::LocalPort, true},
    {"--verbose", OptionKind::Verbose, false}, {"--help", OptionKind::Help, false},
    {"-h", OptionKind::Help, false},
};

const OptionName* FindOption(std::string_view name) {
  for (const OptionName& option : kOptions) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

// Blank as the flash run trims: nothing but bytes of value 32 or less.
bool IsBlank(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) > 32) return false;
  }
  return true;
}

std::string Quoted(std::string_view text) {
  return "'" + std::string(text) + "'";
}

CliParse Fail(std::string message) {
  CliParse result;
  result.action = CliAction::UsageError;
  result.error = std::move(message);
  return result;
}

}  // namespace

CliParse ParseCommandLine(std::span<const std::string> args) {
  CliParse result;
  CliOptions& options = result.options;
  bool port_seen = false;
  bool help = false;
  bool only_positionals = false;
  std::string positionals[2];
  std::size_t positional_count = 0;
  std::string first_error;

  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" is a name, not an option.
    if (only_positionals || arg.size() < 2 || arg[0] != '-') {
      if (positional_count < 2) {
        positionals[positional_count] = arg;
      } else if (first_error.empty()) {
        first_error = "unexpected argument " + Quoted(arg);
      }
      ++positional_count;
      continue;
    }
    if (arg == "--") {
      only_positionals = true;
      continue;
    }

    const std::size_t equals = arg.find('=');
    const std::string_view name = equals == std::string::npos
                                      ? std::string_view(arg)
                                      : std::string_view(arg).substr(0, equals);
    const OptionName* option = FindOption(name);
    if (option == nullptr) {
      if (first_error.empty()) first_error = "unknown option " + Quoted(name);
      continue;
    }

    std::string value;
    if (option->takes_value) {
      if (equals != std::string::npos) {
        value = arg.substr(equals + 1);
      } else if (i + 1 < args.size()) {
        value = args[++i];
      } else {
        if (first_error.empty()) first_error = "option " + Quoted(name) + " needs a value";
        continue;
      }
    } else if (equals != std::string::npos) {
      if (first_error.empty()) first_error = "option " + Quoted(name) + " takes no value";
      continue;
    }

    switch (option->kind) {
      case OptionKind::Port:
        if (port_seen && first_error.empty()) first_error = "option '--port' given twice";
        port_seen = true;
        options.port = std::move(value);
        break;
      case OptionKind::LocalPort:
        if (options.local_port && first_error.empty()) {
          first_error = "option '--local-port' given twice";
        }
        options.local_port = std::move(value);
        break;
      case OptionKind::Verbose:
        options.verbose = true;
        break;
      case OptionKind::Help:
        help = true;
        break;
    }
  }

  if (help) {
    result.action = CliAction::Help;
    return result;
  }
  if (!first_error.empty()) return Fail(std::move(first_error));
  if (positional_count == 0) return Fail("missing FILE and ADDRESS");
  if (positional_count == 1) return Fail("missing ADDRESS");
  // There is no default device: an address of blanks would only fail later, less clearly.
  if (IsBlank(positionals[1])) {
    return Fail("ADDRESS is empty");
  }

  options.file = std::move(positionals[0]);
  options.address = std::move(positionals[1]);
  result.action = CliAction::Run;
  return result;
}

std::string UsageText() {
  return "Usage: zelkora-flash-cli FILE ADDRESS [--port P] [--local-port TEXT] [--verbose]\n"
         "\n"
         "Writes the firmware image FILE into the ESP8266 device at ADDRESS through the\n"
         "device's network update service, and prints the activity log on standard output.\n"
         "\n"
         "  FILE               the firmware image file\n"
         "  ADDRESS            the device's IPv4 or IPv6 address or host name\n"
         "  --port P           the device's UDP port (default 8266)\n"
         "  --local-port TEXT  the local TCP port on which the device connects back;\n"
         "                     without it a port is drawn at random\n"
         "  --verbose          trace every socket event in the log\n"
         "  --help             show this help and exit\n"
         "\n"
         "Exit status: 0 updated, 1 failure shown in the log, 2 usage error,\n"
         "3 any other error (its message on standard error).\n";
}

}  // namespace zelkora::cli
