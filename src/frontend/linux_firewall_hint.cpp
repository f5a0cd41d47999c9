/*
 * Looks for an active ufw or firewalld that refuses incoming connections, and words a hint with
 * the command that opens the port. LinuxFirewallHints prepares the port text and asks UfwHint,
 * which reads settings files, and FirewalldHint, which runs firewall-cmd. Both work through the
 * readers they are given, and both stay silent when an answer is missing or unexpected, so a hint
 * appears only where the refusal was seen in the settings.
 */
#include "frontend/linux_firewall_hint.h"

#include <string_view>

namespace zelkora {

namespace {

constexpr std::int64_t kFirstDrawnPort = 10000;
constexpr std::int64_t kLastDrawnPort = 32766;
constexpr const char* kFirewallCmd = "/usr/bin/firewall-cmd";

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  // The last position is inclusive, hence the + 1: in " ab " the first is 1 and the last is 2,
  // which gives a length of 2.
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The value of KEY=value in a shell-style settings file, quotes removed; the last one counts.
std::optional<std::string> SettingValue(std::string_view contents, std::string_view key) {
  std::optional<std::string> value;
  while (!contents.empty()) {
    const std::size_t end = contents.find('\n');
    std::string_view line = Trimmed(contents.substr(0, end));
    contents = end == std::string_view::npos ? std::string_view() : contents.substr(end + 1);
    // The character right after the key must be "=", so a longer key that starts the same way is
    // skipped. A line shorter than the key already fails the first test, which keeps the second
    // substr within range.
    if (line.substr(0, key.size()) != key || line.substr(key.size(), 1) != "=") continue;
    line = Trimmed(line.substr(key.size() + 1));
    const std::size_t hash = line.find('#');
    if (hash != std::string_view::npos) line = Trimmed(line.substr(0, hash));
    // Quotes go only as a matching pair, and the size test keeps a lone quote from counting as
    // both ends: "DROP" in quotes becomes DROP.
    if (line.size() >= 2 && (line.front() == '"' || line.front() == '\'') &&
        line.back() == line.front()) {
      line = line.substr(1, line.size() - 2);
    }
    value = std::string(line);
  }
  return value;
}

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// A zone name goes into a command the user may paste: only plain names.
bool IsPlainName(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '_' || c == '-';
    if (!plain) return false;
  }
  return true;
}

std::optional<std::string> UfwHint(const TLinuxFirewallReaders& readers, const std::string& ports) {
  const std::optional<std::string> conf = readers.read_file("/etc/ufw/ufw.conf");
  const std::optional<std::string> defaults = readers.read_file("/etc/default/ufw");
  // Both files are needed: one tells whether ufw is on, the other what it does with incoming
  // connections by default.
  if (!conf || !defaults) return {};
  const std::optional<std::string> enabled = SettingValue(*conf, "ENABLED");
  const std::optional<std::string> policy = SettingValue(*defaults, "DEFAULT_INPUT_POLICY");
  if (!enabled || Upper(*enabled) != "YES" || !policy) return {};
  const std::string verb = Upper(*policy);
  if (verb != "DROP" && verb != "REJECT") return {};
  return "ufw is active and " + std::string(verb == "DROP" ? "drops" : "rejects") +
         " incoming connections; to let the board connect back: sudo ufw allow " + ports + "/tcp";
}

std::optional<std::string> FirewalldHint(const TLinuxFirewallReaders& readers,
                                         const std::string& ports) {
  // Asks in steps, each depending on the one before: whether the daemon runs, which zone is the
  // default, and what that zone does with unmatched traffic.
  const std::optional<std::string> state = readers.run({kFirewallCmd, "--state"});
  if (!state || Trimmed(*state) != "running") return {};
  const std::optional<std::string> zone_output = readers.run({kFirewallCmd, "--get-default-zone"});
  if (!zone_output) return {};
  const std::string zone(Trimmed(*zone_output));
  // Checked before the name is used in the next query as well as in the hint.
  if (!IsPlainName(zone)) return {};
  const std::optional<std::string> target =
      readers.run({kFirewallCmd, "--permanent", "--zone=" + zone, "--get-target"});
  // An ACCEPT target lets the connection in already, so there is nothing to suggest.
  if (!target || Upper(std::string(Trimmed(*target))) == "ACCEPT") return {};
  return "firewalld is running and its zone \"" + zone +
         "\" refuses incoming connections; to let the board connect back: sudo firewall-cmd "
         "--zone=" +
         zone + " --add-port=" + ports + "/tcp";
}

}  // namespace

std::vector<std::string> LinuxFirewallHints(const TLinuxFirewallReaders& readers,
                                            std::int64_t local_port, bool random_local_port) {
  // A randomly drawn port may differ on the next run, so the whole range is opened: "10000:32766"
  // for ufw and "10000-32766" for firewalld. A fixed port 8266 stands alone as "8266" in both.
  const std::string first = std::to_string(random_local_port ? kFirstDrawnPort : local_port);
  const std::string last = std::to_string(kLastDrawnPort);
  std::vector<std::string> hints;
  // ufw writes a range with a colon, firewalld with a dash.
  if (std::optional<std::string> ufw =
          UfwHint(readers, random_local_port ? first + ":" + last : first)) {
    hints.push_back(std::move(*ufw));
  }
  // Asked even when ufw gave a hint, so the result can hold both, ufw first.
  if (std::optional<std::string> firewalld =
          FirewalldHint(readers, random_local_port ? first + "-" + last : first)) {
    hints.push_back(std::move(*firewalld));
  }
  return hints;
}

}  // namespace zelkora
