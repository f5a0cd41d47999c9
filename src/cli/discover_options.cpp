#include "cli/discover_options.h"

#include "cli/cli_options.h"
#include "flash/device_text.h"

namespace zelkora::cli {
namespace {

constexpr int kMaxTimeoutSeconds = 3600;

// Typed text in a usage error: escaped, so that the error stays one line.
std::string Quoted(std::string_view text) {
  return "'" + EscapedText(text) + "'";
}

// The flash run's own options, named as such when given with --discover.
bool FlashOption(std::string_view name) {
  for (const std::string_view option :
       {"--filesystem", "--port", "--local-port", "--jobs", "--password-file", "--compress",
        "--stream", "--verbose", "--discovered"}) {
    if (name == option) return true;
  }
  return false;
}

}  // namespace

std::optional<int> TimeoutSeconds(std::string_view text) {
  // Four characters are enough for the limit of 3600 and keep the sum below at 9999 or less.
  // "0060" gives 60, while "00060" is refused for its length.
  if (text.empty() || text.size() > 4) return std::nullopt;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > kMaxTimeoutSeconds) return std::nullopt;
  return value;
}

std::string NotTimeoutSeconds(std::string_view text) {
  return "option '--timeout' takes whole seconds from 1 to " + std::to_string(kMaxTimeoutSeconds) +
         ": " + Quoted(text);
}

bool AsksForDiscovery(std::span<const std::string> args) {
  for (const std::string& arg : args) {
    // Names follow "--", so a file called "--discover" can still be flashed.
    if (arg == "--") return false;
    if (arg == "--discover") return true;
  }
  return false;
}

CliParse ParseDiscoverCommandLine(std::span<const std::string> args) {
  CliParse result;
  DiscoverOptions& options = result.discover;
  bool help = false;
  bool version = false;
  bool timeout_given = false;
  std::string error;  // the first fault; --help and --version still win over it
  const auto fail = [&error](std::string message) {
    if (error.empty()) error = std::move(message);
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const std::string name = arg.substr(0, arg.find('='));
    // The sizes differ only when there is a "=". "--timeout=" therefore has a value, an empty one,
    // which TimeoutSeconds refuses.
    const bool has_value = name.size() != arg.size();
    if (arg == "--help" || arg == "-h") {
      help = true;
    } else if (arg == "--version") {
      version = true;
    } else if (arg == "--discover" || arg == "--json") {
      if (arg == "--json") options.json = true;
    } else if (name == "--discover" || name == "--json" || name == "--help" ||
               name == "--version") {
      // The bare forms were handled above, so only a form with "=" gets here.
      fail("option " + Quoted(name) + " takes no value");
    } else if (name == "--timeout") {
      if (timeout_given) fail("option '--timeout' given twice");
      timeout_given = true;
      if (!has_value && i + 1 == args.size()) {
        fail("option '--timeout' needs a value");
        continue;
      }
      // The next argument is taken whatever it looks like: in "--timeout --help" the "--help" is a
      // bad value and does not ask for help. Stepping i keeps it from being read twice.
      const std::string value = has_value ? arg.substr(name.size() + 1) : args[++i];
      const std::optional<int> seconds = TimeoutSeconds(value);
      if (seconds) {
        options.timeout_seconds = *seconds;
      } else {
        fail(NotTimeoutSeconds(value));
      }
    } else if (arg == "--") {
      // A closing "--" with nothing after it is accepted; otherwise the first name after it is the
      // fault.
      if (i + 1 < args.size()) fail("unexpected argument " + Quoted(args[i + 1]));
      break;
    } else if (FlashOption(name)) {
      fail("option " + Quoted(name) + " does not go with '--discover'");
    } else if (arg.size() > 1 && arg[0] == '-') {
      fail("unknown option " + Quoted(name));
    } else {
      fail("unexpected argument " + Quoted(arg));
    }
  }
  // Decided only after the whole pass, so "--discover --bogus --help" shows the help.
  if (help) {
    result.action = CliAction::Help;
  } else if (version) {
    result.action = CliAction::Version;
  } else if (!error.empty()) {
    result.action = CliAction::UsageError;
    result.error = error;
  } else {
    result.action = CliAction::Discover;
  }
  return result;
}

}  // namespace zelkora::cli
