// Command line of ota-device-sim: one table gives the options, their checks and their help;
// CLI11 takes the arguments apart.
#include "sim/sim_options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>

#include "sim/sim_net.h"

namespace zelkora::sim {
namespace {

using Reply = SimOptions::Reply;

// What the table's functions work on during one parse. line and o refer into the result of
// ParseSimArguments, so a State must not outlive it. The flags record that an option was given,
// which the option fields alone cannot tell from a default.
struct State {
  SimCommandLine& line;
  SimOptions& o;
  bool reply_given = false;
  bool connect_given = false;
  bool password_given = false;
  int image_values = 0;  // values of --write-image taken so far
};

// Returns an error text, empty when the value was taken.
using Apply = std::function<std::string(State&, const std::string& value)>;

// One row serves three readers: Parse registers name with CLI11, ShortOfValues compares it with
// the raw arguments, and SimUsage prints it with value and help. A new option therefore needs only
// a new row.
struct OptionDef {
  const char* name;
  const char* value;  // nullptr: a switch without a value; else one name per value
  const char* help;
  Apply apply;  // once per value; for a switch with an empty value
};

// The one line a bad argument gets; thrown out of CLI11's parse, past its own errors.
struct BadArgument : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Never fails; the empty text means that the switch was taken. Giving a switch twice changes
// nothing.
std::string Switch(bool* field) {
  *field = true;
  return {};
}

// Has the signature of Apply, so the table names it directly. The words are compared exactly:
// "Reset" is refused.
std::string Ending(State& s, const std::string& v) {
  using E = SimOptions::Ending;
  if (v == "verdict")
    s.o.ending = E::Verdict;
  else if (v == "silent")
    s.o.ending = E::Silent;
  else if (v == "hold-open")
    s.o.ending = E::HoldOpen;
  else if (v == "reset")
    s.o.ending = E::Reset;
  else
    return "not verdict, silent, hold-open or reset: " + v;
  return {};
}

std::string Password(State& s, const std::string& v, bool digest) {
  // The flag is shared by both options, so any second password value is refused, whichever option
  // brings it.
  if (s.password_given) return "--password and --password-md5 exclude each other";
  s.password_given = true;
  if (v.empty()) return "an empty password";
  if (digest) {
    // The length is tested as well as the characters, because 31 hex digits are no MD5. Both
    // letter cases pass, and the text is stored as typed.
    const bool hex =
        v.size() == 32 && std::all_of(v.begin(), v.end(), [](char c) {
          return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        });
    if (!hex) return "not 32 hex digits: " + v;
    s.o.password_md5 = v;
  } else {
    s.o.password = v;
  }
  return {};
}

// 1 GiB, 1073741824 bytes. The shift is done in 64 bits.
constexpr std::int64_t kMaxImageSize = std::int64_t{1} << 30;

// Takes a decimal number within low and high, both included. *out is written only on success, so a
// refused value leaves the default in place.
template <typename T>
std::string Number(const std::string& text, T low, T high, T* out) {
  T n{};
  const char* end = text.data() + text.size();
  // from_chars skips no blanks and takes no plus sign. It stops at the first character that does
  // not fit, so "80x" yields 80 with ptr short of end and is refused below. A number too large for
  // T sets ec rather than wrapping.
  const auto [ptr, ec] = std::from_chars(text.data(), end, n);
  if (text.empty() || ec != std::errc() || ptr != end || n < low || n > high)
    return "not a number from " + std::to_string(low) + " to " + std::to_string(high) + ": " + text;
  *out = n;
  return {};
}

// The parsed address only serves as the check and is dropped; the text is what is stored. Port 0
// is a filler that MakeAddress accepts.
std::string NumericAddress(const std::string& text, std::string* out) {
  net::Address a;
  if (!net::MakeAddress(text, 0, &a)) return "not a numeric IPv4 or IPv6 address: " + text;
  *out = text;
  return {};
}

// One label of a host name: letters, digits and inner hyphens, 63 at most.
std::string HostLabel(const std::string& text, std::string* out) {
  // The test for empty comes first because front and back need at least one character.
  // "esp8266-sim" passes; "-sim" fails for its outer hyphen and "sim.local" for its dot.
  const bool fits = !text.empty() && text.size() <= 63 && text.front() != '-' &&
                    text.back() != '-' && std::all_of(text.begin(), text.end(), [](char c) {
                      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '-';
                    });
  if (!fits) return "not a host name of letters, digits and hyphens: " + text;
  *out = text;
  return {};
}

std::string SetConnect(State& s, SimOptions::Connect c) {
  // Only a different second choice is a conflict; the same switch given twice is accepted.
  if (s.connect_given && s.o.connect != c)
    return "--never-connect and --connect-and-close exclude each other";
  s.connect_given = true;
  s.o.connect = c;
  return {};
}

// One hour, 3600000 ms. --write-us-per-kib uses the same number as its limit, there in
// microseconds: 3.6 s per KiB.
constexpr int kMaxMs = 3600 * 1000;
// Typical flash parts of these boards: about 56 ms per 4 KiB sector in all.
constexpr int kFlashEraseMs = 45;
constexpr int kFlashWriteUsPerKib = 2800;
// The largest value the type can hold, so the range check refuses just negative numbers. Anything
// larger already fails inside from_chars.
constexpr std::int64_t kMaxBytes = std::numeric_limits<std::int64_t>::max();
constexpr int kMaxCount = 1 << 20;

// Built on the first call and kept until the process ends, so ShortOfValues may hand out pointers
// to its rows. The order of the rows is the order of the help text.
const std::vector<OptionDef>& Table() {
  static const std::vector<OptionDef> table = {
      {"--help", nullptr, "show this help and exit",
       [](State& s, const std::string&) { return Switch(&s.line.help); }},
      {"--version", nullptr, "print the version and exit",
       [](State& s, const std::string&) { return Switch(&s.line.version); }},
      {"--write-image", "FILE SIZE",
       "write a test image of SIZE bytes that devices accept, then exit",
       [](State& s, const std::string& v) {
         // The function runs once per value, so the count tells which one this is: even before the
         // increment means FILE, odd means SIZE. With "a.bin 4096" the count goes 0, 1, 2. Parse
         // later takes an odd total as a missing SIZE.
         if (s.image_values++ % 2 == 0) {
           if (v.empty()) return std::string("an empty file name");
           s.line.image_file = v;
           return std::string();
         }
         return Number<std::int64_t>(v, 1, kMaxImageSize, &s.line.image_size);
       }},
      {"--bind", "ADDR", "UDP service address, the only one bound (default 127.0.0.1)",
       [](State& s, const std::string& v) { return NumericAddress(v, &s.o.bind_address); }},
      {"--name", "NAME",
       "host name answered for over multicast DNS on loopback (default esp8266-sim)",
       [](State& s, const std::string& v) { return HostLabel(v, &s.o.name); }},
      {"--port", "N", "UDP service port (default 8266; 0: any free port)",
       [](State& s, const std::string& v) { return Number(v, 0, 65535, &s.o.udp_port); }},
      {"--once", nullptr, "serve one invitation, then exit",
       [](State& s, const std::string&) { return Switch(&s.o.once); }},
      {"--reply", "ok|auth|err|none|TEXT",
       "answer: OK, AUTH and a nonce, ERR: and a reason, nothing, or TEXT as it is",
       [](State& s, const std::string& v) {
         // Remembered so that ParseSimArguments does not turn --reply err with a --reply-text into
         // a custom answer.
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
           // The words above match in lower case only, so --reply OK lands here and makes the text
           // "OK" the whole answer.
           s.o.reply = Reply::Custom;
           s.o.reply_text = v;
         }
         return std::string();
       }},
      {"--reply-text", "TEXT", "the reason after \"ERR: \" with --reply err; else the whole answer",
       [](State& s, const std::string& v) {
         // Only stores the text. Whether it is a reason or the whole answer depends on the kind of
         // reply, which is settled after the parse.
         s.o.reply_text = v;
         return std::string();
       }},
      {"--reply-from-other-port", nullptr, "send the answer from a second UDP port",
       [](State& s, const std::string&) { return Switch(&s.o.reply_from_other_port); }},
      {"--password", "TEXT", "a password: answer AUTH and a fresh nonce, check the answer",
       [](State& s, const std::string& v) { return Password(s, v, false); }},
      {"--password-md5", "HEX", "the password given as its MD5 (32 hex digits)",
       [](State& s, const std::string& v) { return Password(s, v, true); }},
      {"--auth-no-answer", nullptr, "never answer the answer to AUTH",
       [](State& s, const std::string&) { return Switch(&s.o.auth_no_answer); }},
      {"--auth-fail", nullptr, "answer \"Authentication Failed\" to every answer to AUTH",
       [](State& s, const std::string&) { return Switch(&s.o.auth_always_fail); }},
      {"--drop-datagrams", "N", "ignore the first N datagrams received, as if lost on the way",
       [](State& s, const std::string& v) { return Number(v, 0, kMaxCount, &s.o.drop_datagrams); }},
      {"--drop-auth-answers", "N", "ignore the first N answers to AUTH, as if lost on the way",
       [](State& s, const std::string& v) {
         return Number(v, 0, kMaxCount, &s.o.drop_auth_answers);
       }},
      {"--lose-ok", nullptr, "lose each \"OK\" datagram on the way, connecting back all the same",
       [](State& s, const std::string&) { return Switch(&s.o.lose_ok); }},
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
         // The type has to be named: 0 is an int and kMaxBytes a 64-bit number, so the compiler
         // could not deduce T from them.
         return Number<std::int64_t>(v, 0, kMaxBytes, &s.o.close_after);
       }},
      {"--reset-after", "N", "reset the data connection after N image bytes",
       [](State& s, const std::string& v) {
         return Number<std::int64_t>(v, 0, kMaxBytes, &s.o.reset_after);
       }},
      {"--abort-text", "TEXT", "send TEXT just before the close of --close-after or --reset-after",
       [](State& s, const std::string& v) {
         s.o.abort_text = v;
         return std::string();
       }},
      {"--never-read", nullptr, "open the data connection, then never read from it",
       [](State& s, const std::string&) { return Switch(&s.o.never_read); }},
      {"--no-acks", nullptr, "never acknowledge a read",
       [](State& s, const std::string&) { return Switch(&s.o.no_acks); }},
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
      {"--ending", "HOW",
       "after the last count: verdict (default), silent, hold-open (until the tool closes), reset",
       Ending},
      {"--trickle", "MS", "send counts and words one byte at a time, MS apart",
       [](State& s, const std::string& v) { return Number(v, 0, kMaxMs, &s.o.trickle_ms); }},
      {"--fs-size", "N", "size of the filesystem area that command 100 writes (default 1048576)",
       [](State& s, const std::string& v) {
         return Number<std::int64_t>(v, 0, kMaxBytes, &s.o.fs_size);
       }},
      {"--flash-timing", nullptr,
       "pause like a board's flash: --erase-ms 45 --write-us-per-kib 2800",
       [](State& s, const std::string&) {
         // Writes the same two fields as --erase-ms and --write-us-per-kib. When they are given
         // together, the function that runs last decides.
         s.o.erase_ms = kFlashEraseMs;
         s.o.write_us_per_kib = kFlashWriteUsPerKib;
         return std::string();
       }},
      {"--erase-ms", "MS", "pause per 4 KiB sector erased, not reading meanwhile (default 0)",
       [](State& s, const std::string& v) { return Number(v, 0, kMaxMs, &s.o.erase_ms); }},
      {"--write-us-per-kib", "US", "pause per KiB written into the flash (default 0)",
       [](State& s, const std::string& v) { return Number(v, 0, kMaxMs, &s.o.write_us_per_kib); }},
      {"--no-gzip", "first|end", "refuse gzip images after the first piece or at the end",
       [](State& s, const std::string& v) {
         // The default of no_gzip stays unless one of the two words matches; there is no word for
         // switching the refusal off.
         if (v == "first")
           s.o.no_gzip = SimOptions::NoGzip::First;
         else if (v == "end")
           s.o.no_gzip = SimOptions::NoGzip::End;
         else
           return "not first or end: " + v;
         return std::string();
       }},
      {"--zero-delay", nullptr, "leave out the device's own pauses",
       [](State& s, const std::string&) { return Switch(&s.o.zero_delay); }},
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

// Counts the names in value, which are separated by single blanks: "FILE SIZE" has one blank and
// gives 2, "ADDR" gives 1, and a switch gives 0. A name in the table must therefore contain no
// blank itself.
int ValueCount(const OptionDef& d) {
  const std::string_view names = d.value ? d.value : "";
  return names.empty() ? 0 : static_cast<int>(std::count(names.begin(), names.end(), ' ')) + 1;
}

// The option whose values ran out at the end of the arguments.
const OptionDef* ShortOfValues(const std::vector<std::string>& args) {
  // Walks the raw arguments as typed, after CLI11 has found that the numbers do not add up, to
  // name the option in the table's own words.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const OptionDef* def = nullptr;
    for (const auto& d : Table())
      if (args[i] == d.name) def = &d;
    if (!def || !def->value) continue;
    const auto wanted = static_cast<std::size_t>(ValueCount(*def));
    // With the single argument "--port", i is 0 and wanted is 1; 0 + 1 reaches the size 1, so the
    // value is missing. With "--port 80" the size is 2 and the walk goes on.
    if (i + wanted >= args.size()) return def;
    // The values are stepped over, so one that happens to read like an option name is not looked
    // up as an option.
    i += wanted;
  }
  return nullptr;
}

// Registers every row with CLI11, runs the parse and turns each kind of failure into a BadArgument
// with one line of text. The values reach state through the rows' functions while CLI11 works, so
// after a throw state may be partly filled.
void Parse(const std::vector<std::string>& args, State& state) {
  CLI::App app;
  // Without a name this removes CLI11's own help flag, which would clash with the --help row and
  // end the parse by an exception of its own.
  app.set_help_flag();
  // Unknown arguments are collected instead of raising CLI11's error, so that the check after the
  // parse can report the first one in its own words.
  app.allow_extras();
  for (const auto& d : Table()) {
    const std::string name = d.name;
    const Apply apply = d.apply;
    // name and apply are captured by value, because they are locals of one turn of the loop while
    // the function runs later, during the parse. state outlives the parse and is captured by
    // reference.
    auto check = [&state, name, apply](const std::string& value) {
      if (std::string error = apply(state, value); !error.empty())
        throw BadArgument(name + ": " + error);
    };
    CLI::Option* option = nullptr;
    if (d.value) {
      option = app.add_option(name);
      // Tells CLI11 how many arguments belong to the option, two in the case of --write-image.
      option->expected(ValueCount(d));
      option->each(check);
    } else {
      // The short form -h exists only here; the table and so the help text list --help alone.
      option = app.add_flag(name == "--help" ? "-h,--help" : name);
      // A switch arrives as "true"; anything else was given after "=".
      option->each([check, name](const std::string& value) {
        if (value != "true") throw BadArgument(name + " takes no value");
        // The functions of switches get an empty value, not CLI11's "true".
        check(std::string());
      });
    }
    // By default CLI11 refuses an option given twice. Taking all lets every value reach check, and
    // for a plain field the later one overwrites the earlier: --port 1 --port 2 leaves 2.
    option->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  }
  // CLI11 wants the arguments last first.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  // ArgumentMismatch is itself a ParseError, so its handler has to come first. BadArgument is
  // neither and passes both on its way to ParseSimArguments.
  try {
    app.parse(reversed);
  } catch (const CLI::ArgumentMismatch& e) {
    // May find nothing, as when the mismatch has another cause than values running out at the end;
    // CLI11's own text is used then.
    const OptionDef* def = ShortOfValues(args);
    throw BadArgument(def ? std::string(def->name) + " needs a value (" + def->value + ")"
                          : std::string(e.what()));
  } catch (const CLI::ParseError& e) {
    throw BadArgument(e.what());
  }
  // Runs only after a parse without errors, so a bad value of a known option is reported before an
  // unknown option.
  if (const auto extras = app.remaining(); !extras.empty())
    throw BadArgument("unknown option: " + extras.front());
  // CLI11 requires the first value of a pair only; the second is missing here.
  if (state.image_values % 2 != 0) throw BadArgument("--write-image needs a value (FILE SIZE)");
}

}  // namespace

// Never lets BadArgument out: a caller learns of a bad argument from the error field alone. The
// other fields may then hold values taken before the failure and should not be used.
SimCommandLine ParseSimArguments(const std::vector<std::string>& args) {
  SimCommandLine result;
  // Both references point into result, so the parse fills the object that is returned.
  State state{result, result.options};
  try {
    Parse(args, state);
  } catch (const BadArgument& e) {
    result.error = e.what();
    return result;
  }
  // A reply text alone is the whole answer.
  if (!state.reply_given && !result.options.reply_text.empty())
    result.options.reply = Reply::Custom;
  return result;
}

// Writes one line per row of the table, so the help cannot list an option that the parser does not
// know.
std::string SimUsage() {
  std::string text =
      "Usage: ota-device-sim [options]\n"
      "A simulated device update service on loopback: answers invitations, connects back and\n"
      "takes the image, as devices in the field do. One line per event on standard output.\n"
      "\n";
  for (const auto& d : Table()) {
    std::string left = std::string("  ") + d.name + (d.value ? std::string(" ") + d.value : "");
    // Pads the left part to column 34, and by two blanks at least. "  --port N" has 10 characters
    // and gets 24 blanks; a left part of 33 would grow to 35 and push its help text out by one.
    left.resize(std::max<std::size_t>(left.size() + 2, 34), ' ');
    text += left + d.help + "\n";
  }
  return text;
}

}  // namespace zelkora::sim
