#include "cli/cli_options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <optional>
#include <vector>

#include "flash/device_text.h"
#include "flash/trim.h"

namespace zelkora::cli {

namespace {

// The parser would read "--name=" as "--name" and take the next argument as the value. A
// trailing NUL, which no real argument holds, keeps the empty value attached; Restore takes it
// off again wherever the text comes back.
constexpr char kEmptyValueMark = '\0';

// "--port=" gets the mark, while "--", "--port=1" and plain names pass unchanged. A value that
// itself ends in "=" is marked too: "--password-file=a=" comes back from Restore as "a=".
std::string Marked(const std::string& arg) {
  if (arg.size() > 2 && arg.compare(0, 2, "--") == 0 && arg.back() == '=') {
    return arg + kEmptyValueMark;
  }
  return arg;
}

// Takes off one mark at most and leaves other texts as they are, so it can be applied without
// knowing whether the text was marked.
std::string Restore(std::string text) {
  if (!text.empty() && text.back() == kEmptyValueMark) text.pop_back();
  return text;
}

// Blank as the flash run trims: nothing but bytes of value 32 or less.
bool IsBlank(std::string_view text) {
  // An empty text counts as blank, so an empty ADDRESS argument is refused along with one made of
  // spaces.
  for (const char c : text) {
    // Without the cast, a UTF-8 byte such as 0xC3 would be negative where char is signed, and a
    // non-ASCII name could pass for blank.
    if (static_cast<unsigned char>(c) > 32) return false;
  }
  return true;
}

std::string Quoted(std::string_view text) {
  return "'" + std::string(text) + "'";
}

// An option's name as typed, without its "=value".
std::string_view NameOf(std::string_view arg) {
  // Without a "=" find gives npos, and substr then returns the whole argument.
  return arg.substr(0, arg.find('='));
}

constexpr long kMaxJobs = 256;

// Digits only, at most `max`; none otherwise.
std::optional<long> WholeNumber(std::string_view text, long max) {
  if (text.empty() || text.size() > 12) return std::nullopt;
  long value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > max) return std::nullopt;
  return value;
}

// WholeNumber sets only the upper bound, so zero is excluded here. This is a check and no
// conversion: "0080" passes as 80, but the option keeps the text "0080".
bool PortNumber(std::string_view text) {
  const std::optional<long> n = WholeNumber(text, 65535);
  return n && *n >= 1;
}

std::string NotAPort(std::string_view option, std::string_view text) {
  return "option " + Quoted(option) + " needs a whole number from 1 to 65535, not " +
         Quoted(EscapedText(text));
}

// The device's address as the run takes it: without white space around it, "[v6]" without its
// brackets. A port in the address is refused: the device's port has an option of its own. Gives the
// usage error, or empty.
std::string DeviceAddress(const std::string& text, std::string& device) {
  const std::string hint =
      "address " + Quoted(EscapedText(text)) + " holds a port: give the port with --port";
  const std::string trimmed = Trim(text);
  if (!trimmed.empty() && trimmed.front() == '[') {
    const std::size_t close = trimmed.find(']');
    if (close == std::string::npos) {
      return "address " + Quoted(EscapedText(text)) + " lacks its ']'";
    }
    if (close + 1 != trimmed.size()) return hint;
    device = trimmed.substr(1, close - 1);
    return {};
  }
  // One colon is "ADDRESS:PORT"; IPv6 has several.
  if (std::count(trimmed.begin(), trimmed.end(), ':') == 1) return hint;
  device = trimmed;
  return {};
}

// A switch given bare leaves this result; "--verbose=yes" leaves "yes".
constexpr std::string_view kBareSwitch = "true";

// An option with the name its messages use.
struct Named {
  const char* name;
  // Owned by the CLI::App that created it, so a Named must not outlive that app.
  CLI::Option* option;
};

// Starts from a fresh result, so options collected before the error are dropped.
CliParse Fail(std::string message) {
  CliParse result;
  result.action = CliAction::UsageError;
  result.error = std::move(message);
  return result;
}

}  // namespace

CliParse ParseCommandLine(std::span<const std::string> args) {
  if (AsksForDiscovery(args)) return ParseDiscoverCommandLine(args);
  CLI::App app;
  app.set_help_flag();     // help is one switch among the others: it must win over errors
  app.allow_extras(true);  // unknown options come back in order, to be named here
  const auto add_switch = [&app](const char* names) {
    return app.add_flag(names)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  };
  const auto add_value = [&app](const char* name) {
    return app.add_option(name)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  };
  const Named help{"--help", add_switch("-h,--help")};
  const Named version{"--version", add_switch("--version")};
  const Named verbose{"--verbose", add_switch("--verbose")};
  const Named filesystem{"--filesystem", add_switch("--filesystem")};
  const Named compress{"--compress", add_switch("--compress")};
  const Named stream{"--stream", add_switch("--stream")};
  const Named port{"--port", add_value("--port")};
  const Named local_port{"--local-port", add_value("--local-port")};
  const Named password_file{"--password-file", add_value("--password-file")};
  const Named jobs{"--jobs", add_value("--jobs")};
  const Named discovered{"--discovered", add_switch("--discovered")};
  const Named json{"--json", add_switch("--json")};
  const Named timeout{"--timeout", add_value("--timeout")};
  CLI::Option* file = app.add_option("FILE");
  CLI::Option* address = app.add_option("ADDRESS");

  // The parser takes its arguments last first.
  std::vector<std::string> reversed;
  reversed.reserve(args.size());
  for (auto it = args.rbegin(); it != args.rend(); ++it)
    reversed.push_back(Marked(*it));

  std::string missing_value;
  try {
    app.parse(reversed);
  } catch (const CLI::ArgumentMismatch&) {
    // Any argument serves as a value, so only the last one can lack it.
    missing_value = "option " + Quoted(EscapedText(NameOf(args.back()))) + " needs a value";
  } catch (const CLI::ParseError& e) {
    return Fail(EscapedText(e.what()));
  }

  const auto bare = [](const Named& s) {
    for (const std::string& r : s.option->results()) {
      if (r == kBareSwitch) return true;
    }
    return false;
  };
  if (bare(help)) return CliParse{CliAction::Help, {}, {}, {}};
  if (bare(version)) return CliParse{CliAction::Version, {}, {}, {}};

  // Unknown options, and names beyond the two: more addresses, in the order given; after "--"
  // only names.
  bool only_names = false;
  std::string first_extra;
  std::vector<std::string> more_addresses;
  for (const std::string& marked : app.remaining()) {
    const std::string extra = Restore(marked);
    if (!only_names && extra == "--") {
      only_names = true;
      continue;
    }
    if (!only_names && extra.size() > 1 && extra[0] == '-') {
      first_extra = "unknown option " + Quoted(EscapedText(NameOf(extra)));
      break;
    }
    more_addresses.push_back(extra);
  }
  if (!first_extra.empty()) return Fail(std::move(first_extra));
  if (!missing_value.empty()) return Fail(std::move(missing_value));

  for (const Named& s : {help, version, verbose, filesystem, compress, stream, discovered, json}) {
    for (const std::string& r : s.option->results()) {
      if (r != kBareSwitch) return Fail("option " + Quoted(s.name) + " takes no value");
    }
  }
  for (const Named& v : {port, local_port, password_file, jobs, timeout}) {
    if (v.option->count() > 1) return Fail("option " + Quoted(v.name) + " given twice");
  }

  // With --discovered the addresses are the browse's, and any typed besides.
  const bool browse = discovered.option->count() > 0;
  if (file->count() == 0) return Fail(browse ? "missing FILE" : "missing FILE and ADDRESS");
  if (address->count() == 0 && !browse) return Fail("missing ADDRESS");

  CliParse result;
  result.action = CliAction::Run;
  CliOptions& options = result.options;
  std::vector<std::string> given;
  if (address->count() == 1) given.push_back(Restore(address->results().front()));
  given.insert(given.end(), more_addresses.begin(), more_addresses.end());
  for (const std::string& text : given) {
    // There is no default device: an address of blanks would only fail later, less clearly.
    if (IsBlank(text)) return Fail("ADDRESS is empty");
    std::string device;
    const std::string problem = DeviceAddress(text, device);
    if (!problem.empty()) return Fail(problem);
    for (const std::string& earlier : options.addresses) {
      if (earlier == device) return Fail("address " + Quoted(EscapedText(text)) + " given twice");
    }
    options.addresses.push_back(device);
  }
  options.file = Restore(file->results().front());
  if (port.option->count() == 1) {
    options.port = Restore(port.option->results().front());
    if (!PortNumber(options.port)) return Fail(NotAPort("--port", options.port));
    options.port_given = true;
  }
  if (local_port.option->count() == 1) {
    options.local_port = Restore(local_port.option->results().front());
    if (!PortNumber(*options.local_port)) {
      return Fail(NotAPort("--local-port", *options.local_port));
    }
    // Each run listens on a port of its own.
    if (browse) {
      return Fail(
          "option '--local-port' does not go with '--discovered': the runs draw their ports");
    }
    if (options.addresses.size() > 1) {
      return Fail("option '--local-port' takes one ADDRESS only: the runs draw their ports");
    }
  }
  if (jobs.option->count() == 1) {
    const std::string text = Restore(jobs.option->results().front());
    const std::optional<long> n = WholeNumber(text, kMaxJobs);
    if (!n || *n < 1) {
      return Fail("option '--jobs' needs a whole number from 1 to " + std::to_string(kMaxJobs) +
                  ", not " + Quoted(EscapedText(text)));
    }
    options.jobs = static_cast<int>(*n);
  }
  if (timeout.option->count() == 1) {
    if (!browse) return Fail("option '--timeout' goes with '--discovered' or '--discover'");
    const std::string text = Restore(timeout.option->results().front());
    const std::optional<int> seconds = TimeoutSeconds(text);
    if (!seconds) return Fail(NotTimeoutSeconds(text));
    options.discover_timeout_seconds = *seconds;
  }
  options.discovered = browse;
  if (password_file.option->count() == 1) {
    options.password_file = Restore(password_file.option->results().front());
  }
  options.verbose = verbose.option->count() > 0;
  options.filesystem = filesystem.option->count() > 0;
  options.compress = compress.option->count() > 0;
  options.json = json.option->count() > 0;
  options.stream = stream.option->count() > 0;
  return result;
}

std::string UsageText() {
  return "Usage: zelkora-flash-cli [--filesystem] FILE ADDRESS [ADDRESS...] [--port P]\n"
         "                         [--local-port PORT] [--jobs N] [--password-file PWFILE]\n"
         "                         [--compress] [--stream] [--verbose] [--json]\n"
         "       zelkora-flash-cli [--filesystem] FILE --discovered [ADDRESS...]\n"
         "                         [--timeout SECONDS] [--port P] [--jobs N] [--json] ...\n"
         "       zelkora-flash-cli --discover [--timeout SECONDS] [--json]\n"
         "       zelkora-flash-cli --help | --version\n"
         "\n"
         "Writes the firmware image FILE into the ESP8266 device at ADDRESS through the\n"
         "device's network update service, and prints the activity log on standard output.\n"
         "With --filesystem, FILE goes into the device's filesystem area instead.\n"
         "With several addresses the devices are updated side by side; each log line starts\n"
         "with its device's address, and one summary line per device ends the output.\n"
         "\n"
         "  FILE               the image file\n"
         "  ADDRESS            the device's IPv4 or IPv6 address (\"[::1]\" too) or host name;\n"
         "                     a board's NAME.local is asked over multicast DNS and updated\n"
         "                     at the port the board announces, unless --port is given\n"
         "  --filesystem       FILE is a filesystem image, not a firmware image\n"
         "  --port P           the devices' UDP port, 1 to 65535 (default 8266)\n"
         "  --local-port PORT  the local TCP port, 1 to 65535, on which the device connects\n"
         "                     back (one ADDRESS only); without it a port is drawn at random\n"
         "  --jobs N           update at most N devices at the same time (default 4)\n"
         "  --password-file PWFILE\n"
         "                     the device's password is the first line of PWFILE\n"
         "  --compress         send a firmware image gzipped, which newer devices unpack\n"
         "                     themselves; a device that refuses it gets it uncompressed\n"
         "  --stream           send the image without waiting for each acknowledgement,\n"
         "                     which keeps the device's flash busy over a slow link\n"
         "  --verbose          trace every socket event in the log\n"
         "  --discovered       also update every board found on the local network, each at\n"
         "                     the port it announces (--port is for the typed addresses)\n"
         "  --discover         list the boards on the local network (multicast DNS) and exit:\n"
         "                     0 when one was found, 1 when none\n"
         "  --timeout SECONDS  how long --discover or --discovered listens for answers\n"
         "                     (default 3)\n"
         "  --json             the log goes to standard error and, at the end, a JSON array\n"
         "                     with each device's result to standard output; --discover\n"
         "                     prints the boards as a JSON array instead of a table\n"
         "  --help             show this help and exit\n"
         "  --version          show the program's version and exit\n"
         "\n"
         "A device with a password set asks for it. The first of these that is given wins:\n"
         "  1. --password-file PWFILE\n"
         "  2. the environment variable ZELKORA_FLASH_PASSWORD (when not empty)\n"
         "  3. a prompt on the terminal, without echo, when standard input is a terminal\n"
         "     (with several addresses: once, before the updates start)\n"
         "Otherwise no password is given and such a device ends the run.\n"
         "\n"
         "Exit status: 0 updated (every device), 1 failure shown in the log, 2 usage error,\n"
         "3 any other error (its message on standard error), 130 interrupted.\n";
}

TFlashRequest FlashRequestFor(const CliOptions& options, const std::string& address) {
  TFlashRequest request;
  request.image_file = options.file;
  request.device_address = address;
  const auto found = options.found_ports.find(address);
  request.device_port = found != options.found_ports.end() ? found->second : options.port;
  request.local_port_text = options.local_port.value_or("");
  request.random_local_port = !options.local_port.has_value();
  request.verbose = options.verbose;
  request.filesystem = options.filesystem;
  request.compress = options.compress;
  request.stream = options.stream;
  return request;
}

}  // namespace zelkora::cli
