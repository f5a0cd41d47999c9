// Command line of ota-device-sim: one table gives the options, their parsing and their help.
#include "sim/sim_options.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <functional>
#include <limits>

#include "sim/sim_net.h"

namespace zelkora::sim {
namespace {

using Reply = SimOptions::Reply;

struct State {
  SimOptions& o;
  bool reply_given = false;
  bool connect_given = false;
};

// Returns an error text, empty when the value was taken.
using Apply = std::function<std::string(State&, const std::string& value)>;

struct OptionDef {
  const char* name;
  const char* value;  // nullptr: a switch without a value
  const char* help;
  Apply apply;
};

template <typename T>
std::string Number(const std::string& text, T low, T high, T* out) {
  T n{};
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, n);
  if (text.empty() || ec != std::errc() || ptr != end || n < low || n > high)
    return "not a number from " + std::to_string(low) + " to " + std::to_string(high) + ": " + text;
  *out = n;
  return {};
}

std::string NumericAddress(const std::string& text, std::string* out) {
  net::Address a;
  if (!net::MakeAddress(text, 0, &a)) return "not a numeric IPv4 or IPv6 address: " + text;
  *out = text;
  return {};
}

std::string SetConnect(State& s, SimOptions::Connect c) {
  if (s.connect_given && s.o.connect != c)
    return "--never-connect and --connect-and-close exclude each other";
  s.connect_given = true;
  s.o.connect = c;
  return {};
}

constexpr int kMaxMs = 3600 * 1000;
constexpr std::int64_t kMaxBytes = std::numeric_limits<std::int64_t>::max();

const std::vector<OptionDef>& Table() {
  static const std::vector<OptionDef> table = {
      {"--help", nullptr, "show this help and exit", nullptr},
      {"--bind", "ADDR", "UDP service address, the only one bound (default 127.0.0.1)",
       [](State& s, const std::string& v) { return NumericAddress(v, &s.o.bind_address); }},
      {"--port", "N", "UDP service port (default 8266; 0: any free port)",
       [](State& s, const std::string& v) { return Number(v, 0, 65535, &s.o.udp_port); }},
      {"--once", nullptr, "serve one invitation, then exit",
       [](State& s, const std::string&) {
         s.o.once = true;
         return std::string();
       }},
      {"--reply", "ok|auth|err|none|TEXT",
       "answer: OK, AUTH and a nonce, ERR: and a reason, nothing, or TEXT as it is",
       [](State& s, const std::string& v) {
         s.reply_given = true;
         if (v == "ok") {
           s.o.reply = Reply::Ok;
         } else if (v == "auth") {
           s.o.reply = Reply::Auth;
         } else if (v == "err") {
           s.o.reply = Reply::Err;
         } else if (v == "none") {
           s.o.reply = Reply::None;
         } else {
           s.o.reply = Reply::Custom;
           s.o.reply_text = v;
         }
         return std::string();
       }},
      {"--reply-text", "TEXT", "the reason after \"ERR: \" with --reply err; else the whole answer",
       [](State& s, const std::string& v) {
         s.o.reply_text = v;
         return std::string();
       }},
      {"--reply-from-other-port", nullptr, "send the answer from a second UDP port",
       [](State& s, const std::string&) {
         s.o.reply_from_other_port = true;
         return std::string();
       }},
      {"--never-connect", nullptr, "answer, but never open the data connection",
       [](State& s, const std::string&) { return SetConnect(s, SimOptions::Connect::Never); }},
      {"--connect-and-close", nullptr, "open the data connection and close it at once",
       [](State& s, const std::string&) {
         return SetConnect(s, SimOptions::Connect::ConnectAndClose);
       }},
      {"--connect-from", "ADDR", "local address of the data connection (e.g. 127.0.0.2)",
       [](State& s, const std::string& v) { return NumericAddress(v, &s.o.connect_from); }},
      {"--connect-delay", "MS", "pause between the answer and the connection (default 100)",
       [](State& s, const std::string& v) { return Number(v, 0, kMaxMs, &s.o.connect_delay_ms); }},
      {"--close-after", "N", "close the data connection after N image bytes",
       [](State& s, const std::string& v) {
         return Number<std::int64_t>(v, 0, kMaxBytes, &s.o.close_after);
       }},
      {"--reset-after", "N", "reset the data connection after N image bytes",
       [](State& s, const std::string& v) {
         return Number<std::int64_t>(v, 0, kMaxBytes, &s.o.reset_after);
       }},
      {"--no-acks", nullptr, "never acknowledge a read",
       [](State& s, const std::string&) {
         s.o.no_acks = true;
         return std::string();
       }},
      {"--ack-text", "T", "send T instead of the count after each read",
       [](State& s, const std::string& v) {
         s.o.ack_text = v;
         return std::string();
       }},
      {"--ack-every", "N", "acknowledge every N-th read only, with the summed count",
       [](State& s, const std::string& v) { return Number(v, 1, 1 << 20, &s.o.ack_every); }},
      {"--ack-delay", "MS", "pause before each acknowledgement",
       [](State& s, const std::string& v) { return Number(v, 0, kMaxMs, &s.o.ack_delay_ms); }},
      {"--final-text", "T", "send T instead of the verdict at the end",
       [](State& s, const std::string& v) {
         s.o.final_text = v;
         return std::string();
       }},
      {"--zero-delay", nullptr, "leave out the device's own pauses",
       [](State& s, const std::string&) {
         s.o.zero_delay = true;
         return std::string();
       }},
      {"--idle-timeout", "MS", "give up when nothing arrives for MS (default 1000)",
       [](State& s, const std::string& v) { return Number(v, 1, kMaxMs, &s.o.idle_timeout_ms); }},
      {"--save-to", "FILE", "write the image bytes of each session to FILE",
       [](State& s, const std::string& v) {
         if (v.empty()) return std::string("an empty file name");
         s.o.save_to = v;
         return std::string();
       }},
  };
  return table;
}

}  // namespace

SimCommandLine ParseSimArguments(const std::vector<std::string>& args) {
  SimCommandLine result;
  State state{result.options};
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::string value;
    bool inline_value = false;
    if (const auto eq = name.find('='); name.starts_with("--") && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
      inline_value = true;
    }
    if (name == "-h") name = "--help";
    const OptionDef* def = nullptr;
    for (const auto& d : Table())
      if (name == d.name) def = &d;
    if (!def) {
      result.error = "unknown option: " + args[i];
      return result;
    }
    if (!def->value && inline_value) {
      result.error = name + " takes no value";
      return result;
    }
    if (def->value && !inline_value) {
      if (i + 1 >= args.size()) {
        result.error = name + " needs a value (" + def->value + ")";
        return result;
      }
      value = args[++i];
    }
    if (!def->apply) {
      result.help = true;
      continue;
    }
    if (std::string error = def->apply(state, value); !error.empty()) {
      result.error = name + ": " + error;
      return result;
    }
  }
  // A reply text alone is the whole answer.
  if (!state.reply_given && !result.options.reply_text.empty())
    result.options.reply = Reply::Custom;
  return result;
}

std::string SimUsage() {
  std::string text =
      "Usage: ota-device-sim [options]\n"
      "A simulated device update service on loopback: answers invitations, connects back and\n"
      "takes the image, as devices in the field do. One line per event on standard output.\n"
      "\n";
  for (const auto& d : Table()) {
    std::string left = std::string("  ") + d.name + (d.value ? std::string(" ") + d.value : "");
    left.resize(std::max<std::size_t>(left.size() + 2, 34), ' ');
    text += left + d.help + "\n";
  }
  return text;
}

}  // namespace zelkora::sim
