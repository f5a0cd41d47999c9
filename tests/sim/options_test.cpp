// The program's command line: each option lands in its field, and bad ones are named.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "sim/sim_options.h"

namespace zelkora::testing {
namespace {

using sim::SimOptions;

// Every field in one line, so that a case shows what else changed.
std::string Describe(const SimOptions& o) {
  std::ostringstream s;
  s << "bind=" << o.bind_address << " port=" << o.udp_port << " once=" << o.once
    << " reply=" << static_cast<int>(o.reply) << " text=[" << o.reply_text
    << "] other=" << o.reply_from_other_port << " connect=" << static_cast<int>(o.connect)
    << " from=" << o.connect_from << " delay=" << o.connect_delay_ms << " close=" << o.close_after
    << " reset=" << o.reset_after << " noacks=" << o.no_acks << " ack=[" << o.ack_text
    << "] every=" << o.ack_every << " ackdelay=" << o.ack_delay_ms << " final=[" << o.final_text
    << "] zero=" << o.zero_delay << " idle=" << o.idle_timeout_ms << " save=" << o.save_to
    << " ending=" << static_cast<int>(o.ending) << " trickle=" << o.trickle_ms
    << " neverread=" << o.never_read << " abort=[" << o.abort_text << "] password=[" << o.password
    << "] md5=[" << o.password_md5 << "] noanswer=" << o.auth_no_answer
    << " authfail=" << o.auth_always_fail << " fs=" << o.fs_size << " erase=" << o.erase_ms
    << " write=" << o.write_us_per_kib << " nogzip=" << static_cast<int>(o.no_gzip)
    << " name=" << o.name << " drop=" << o.drop_datagrams << " dropauth=" << o.drop_auth_answers
    << " loseok=" << o.lose_ok;
  return s.str();
}

// One command line and the change it should make, stated as a difference from the defaults so that
// a case need not repeat the other fields.
struct GoodCase {
  // Becomes part of the test's name: letters and digits only, and unique in the table.
  const char* name;
  // The arguments without the program's own name, already split as a shell would pass them.
  std::vector<std::string> args;
  std::function<void(SimOptions&)> expected;  // applied to the defaults
};

// Without this, GoogleTest would print a failing case as raw bytes, since it cannot show the
// function inside.
void PrintTo(const GoodCase& c, std::ostream* os) {
  *os << c.name;
}

class GoodArguments : public ::testing::TestWithParam<GoodCase> {};

TEST_P(GoodArguments, SetTheirFieldOnly) {
  const GoodCase& c = GetParam();
  const auto line = sim::ParseSimArguments(c.args);
  // Stops here on an error, as comparing the options of a rejected line would only add noise.
  ASSERT_EQ(line.error, "");
  SimOptions expected;
  c.expected(expected);
  // Both sides start from the same defaults, so an option that also touched a second field would
  // show up as a difference.
  EXPECT_EQ(Describe(line.options), Describe(expected));
  EXPECT_FALSE(line.help);
}

INSTANTIATE_TEST_SUITE_P(
    Options, GoodArguments,
    ::testing::Values(
        GoodCase{"None", {}, [](SimOptions&) {}},
        GoodCase{"BindAndPort",
                 {"--bind", "::1", "--port", "0"},
                 [](SimOptions& o) {
                   o.bind_address = "::1";
                   o.udp_port = 0;
                 }},
        GoodCase{"ValueAfterEquals", {"--port=9000"}, [](SimOptions& o) { o.udp_port = 9000; }},
        GoodCase{"ReplyAuth",
                 {"--reply", "auth"},
                 [](SimOptions& o) { o.reply = SimOptions::Reply::Auth; }},
        GoodCase{"ReplyNone",
                 {"--reply", "none"},
                 [](SimOptions& o) { o.reply = SimOptions::Reply::None; }},
        GoodCase{"ReplyErrWithReason",
                 {"--reply", "err", "--reply-text", "ERROR[2]: Flash Erase Failed"},
                 [](SimOptions& o) {
                   o.reply = SimOptions::Reply::Err;
                   o.reply_text = "ERROR[2]: Flash Erase Failed";
                 }},
        GoodCase{"ReplyOtherText",
                 {"--reply", " OK "},
                 [](SimOptions& o) {
                   o.reply = SimOptions::Reply::Custom;
                   o.reply_text = " OK ";
                 }},
        GoodCase{"ReplyTextAlone",
                 {"--reply-text", "ok"},
                 [](SimOptions& o) {
                   o.reply = SimOptions::Reply::Custom;
                   o.reply_text = "ok";
                 }},
        GoodCase{"Switches",
                 {"--once", "--reply-from-other-port", "--no-acks", "--zero-delay"},
                 [](SimOptions& o) {
                   o.once = o.reply_from_other_port = o.no_acks = o.zero_delay = true;
                 }},
        GoodCase{"Connection",
                 {"--connect-and-close", "--connect-from", "127.0.0.2", "--connect-delay", "5"},
                 [](SimOptions& o) {
                   o.connect = SimOptions::Connect::ConnectAndClose;
                   o.connect_from = "127.0.0.2";
                   o.connect_delay_ms = 5;
                 }},
        GoodCase{"NeverConnect",
                 {"--never-connect"},
                 [](SimOptions& o) { o.connect = SimOptions::Connect::Never; }},
        GoodCase{"Ends",
                 {"--close-after", "1560", "--reset-after", "0", "--idle-timeout", "250"},
                 [](SimOptions& o) {
                   o.close_after = 1560;
                   o.reset_after = 0;
                   o.idle_timeout_ms = 250;
                 }},
        GoodCase{"Acks",
                 {"--ack-text", "1460+", "--ack-every", "3", "--ack-delay", "40", "--final-text",
                  "done"},
                 [](SimOptions& o) {
                   o.ack_text = "1460+";
                   o.ack_every = 3;
                   o.ack_delay_ms = 40;
                   o.final_text = "done";
                 }},
        GoodCase{"SaveTo", {"--save-to", "out.bin"}, [](SimOptions& o) { o.save_to = "out.bin"; }},
        GoodCase{"LastOneWins", {"--port", "1", "--port=2"}, [](SimOptions& o) { o.udp_port = 2; }},
        GoodCase{"EndingHoldOpen",
                 {"--ending", "hold-open"},
                 [](SimOptions& o) { o.ending = SimOptions::Ending::HoldOpen; }},
        GoodCase{"EndingReset",
                 {"--ending=reset"},
                 [](SimOptions& o) { o.ending = SimOptions::Ending::Reset; }},
        GoodCase{"Faults",
                 {"--trickle", "4500", "--never-read", "--close-after", "0", "--abort-text",
                  "ERROR[2]: Flash erase failed\n"},
                 [](SimOptions& o) {
                   o.trickle_ms = 4500;
                   o.never_read = true;
                   o.close_after = 0;
                   o.abort_text = "ERROR[2]: Flash erase failed\n";
                 }},
        GoodCase{"Password",
                 {"--password", "secret", "--auth-no-answer", "--auth-fail"},
                 [](SimOptions& o) {
                   o.password = "secret";
                   o.auth_no_answer = o.auth_always_fail = true;
                 }},
        GoodCase{"PasswordMd5",
                 {"--password-md5", "5EBE2294ECD0E0F08EAB7690D2A6EE69"},
                 [](SimOptions& o) { o.password_md5 = "5EBE2294ECD0E0F08EAB7690D2A6EE69"; }},
        GoodCase{"LossyLink",
                 {"--drop-datagrams", "2", "--drop-auth-answers", "1", "--lose-ok"},
                 [](SimOptions& o) {
                   o.drop_datagrams = 2;
                   o.drop_auth_answers = 1;
                   o.lose_ok = true;
                 }},
        GoodCase{"FilesystemSize", {"--fs-size", "0"}, [](SimOptions& o) { o.fs_size = 0; }},
        GoodCase{"FlashTimingOfABoard",
                 {"--flash-timing"},
                 [](SimOptions& o) {
                   o.erase_ms = 45;
                   o.write_us_per_kib = 2800;
                 }},
        GoodCase{"FlashTimingGiven",
                 {"--flash-timing", "--erase-ms", "0", "--write-us-per-kib=100"},
                 [](SimOptions& o) {
                   o.erase_ms = 0;
                   o.write_us_per_kib = 100;
                 }},
        GoodCase{"NoGzipFirst",
                 {"--no-gzip", "first"},
                 [](SimOptions& o) { o.no_gzip = SimOptions::NoGzip::First; }},
        GoodCase{"NoGzipEnd",
                 {"--no-gzip=end"},
                 [](SimOptions& o) { o.no_gzip = SimOptions::NoGzip::End; }},
        GoodCase{"Name", {"--name", "Board-7"}, [](SimOptions& o) { o.name = "Board-7"; }}),
    [](const auto& info) { return std::string(info.param.name); });

// One command line that must be refused and the complete message for it.
struct BadCase {
  const char* name;
  std::vector<std::string> args;
  // Compared in full, so rewording a message in the parser means changing it here as well.
  std::string error;
};

// A failing case is shown by its name; the arguments can be looked up in the table.
void PrintTo(const BadCase& c, std::ostream* os) {
  *os << c.name;
}

class BadArguments : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadArguments, AreNamedInOneLine) {
  const BadCase& c = GetParam();
  const auto line = sim::ParseSimArguments(c.args);
  // Only the message is checked. What the options hold after an error is not laid down here, so
  // callers should look at the error first.
  EXPECT_EQ(line.error, c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Options, BadArguments,
    ::testing::Values(
        BadCase{"Unknown", {"--bogus"}, "unknown option: --bogus"},
        BadCase{"NoGzipWhen", {"--no-gzip", "never"}, "--no-gzip: not first or end: never"},
        BadCase{"Positional", {"8266"}, "unknown option: 8266"},
        BadCase{"MissingValue", {"--port"}, "--port needs a value (N)"},
        BadCase{"PortTooLarge", {"--port", "65536"}, "--port: not a number from 0 to 65535: 65536"},
        BadCase{"PortWithSign", {"--port", "+80"}, "--port: not a number from 0 to 65535: +80"},
        BadCase{"NegativeCount",
                {"--close-after", "-1"},
                "--close-after: not a number from 0 to 9223372036854775807: -1"},
        BadCase{"DropNegative",
                {"--drop-datagrams", "-1"},
                "--drop-datagrams: not a number from 0 to 1048576: -1"},
        BadCase{
            "AckEveryZero", {"--ack-every", "0"}, "--ack-every: not a number from 1 to 1048576: 0"},
        BadCase{"HostName",
                {"--bind", "localhost"},
                "--bind: not a numeric IPv4 or IPv6 address: localhost"},
        BadCase{"SwitchWithValue", {"--once=yes"}, "--once takes no value"},
        BadCase{"BothConnectScripts",
                {"--never-connect", "--connect-and-close"},
                "--connect-and-close: --never-connect and --connect-and-close exclude each other"},
        BadCase{"ValueLast", {"--once", "--reply-text"}, "--reply-text needs a value (TEXT)"},
        BadCase{"UnknownEnding",
                {"--ending", "hold"},
                "--ending: not verdict, silent, hold-open or reset: hold"},
        BadCase{"BothPasswords",
                {"--password", "a", "--password-md5", "5ebe2294ecd0e0f08eab7690d2a6ee69"},
                "--password-md5: --password and --password-md5 exclude each other"},
        BadCase{"DigestTooShort",
                {"--password-md5", "5ebe2294"},
                "--password-md5: not 32 hex digits: 5ebe2294"},
        BadCase{"DigestNotHex",
                {"--password-md5", "5ebe2294ecd0e0f08eab7690d2a6ee6g"},
                "--password-md5: not 32 hex digits: 5ebe2294ecd0e0f08eab7690d2a6ee6g"},
        BadCase{"EmptyPassword", {"--password", ""}, "--password: an empty password"},
        BadCase{"NameWithDot",
                {"--name", "a.b"},
                "--name: not a host name of letters, digits and hyphens: a.b"},
        BadCase{"NameEndsInHyphen",
                {"--name", "board-"},
                "--name: not a host name of letters, digits and hyphens: board-"},
        BadCase{"NameTooLong",
                {"--name", std::string(64, 'a')},
                "--name: not a host name of letters, digits and hyphens: " + std::string(64, 'a')},
        BadCase{"EmptyName",
                {"--name", ""},
                "--name: not a host name of letters, digits and hyphens: "},
        BadCase{"ImageSizeMissing",
                {"--write-image", "x.bin"},
                "--write-image needs a value (FILE SIZE)"},
        BadCase{"ImageSizeZero",
                {"--write-image", "x.bin", "0"},
                "--write-image: not a number from 1 to 1073741824: 0"}),
    [](const auto& info) { return std::string(info.param.name); });

// Ties the help text to the exact spelling of each option listed here, including the placeholder
// for its value.
TEST(SimUsage, HasALineForEveryOption) {
  const std::string usage = sim::SimUsage();
  for (const char* option : {"--help",
                             "--bind ADDR",
                             "--port N",
                             "--once",
                             "--reply ok|auth|err|none|TEXT",
                             "--reply-text TEXT",
                             "--reply-from-other-port",
                             "--never-connect",
                             "--connect-and-close",
                             "--connect-from ADDR",
                             "--connect-delay MS",
                             "--close-after N",
                             "--reset-after N",
                             "--no-acks",
                             "--ack-text T",
                             "--ack-every N",
                             "--ack-delay MS",
                             "--final-text T",
                             "--zero-delay",
                             "--idle-timeout MS",
                             "--save-to FILE",
                             "--version",
                             "--write-image FILE SIZE",
                             "--ending HOW",
                             "--trickle MS",
                             "--never-read",
                             "--abort-text TEXT",
                             "--password TEXT",
                             "--password-md5 HEX",
                             "--auth-no-answer",
                             "--auth-fail",
                             "--fs-size N"}) {
    // The line break and two spaces in front make sure that the option begins a line and is not
    // just mentioned in another's description. The space behind it ends the match, so "--ack-text
    // T" would not be satisfied by a line for "--ack-text TEXT".
    EXPECT_NE(usage.find("\n  " + std::string(option) + " "), std::string::npos) << option;
  }
  // The short form works too, and help is noticed even after other valid options.
  EXPECT_TRUE(sim::ParseSimArguments({"--port", "1", "-h"}).help);
}

// These two ask for something other than running a device, so their results stand beside the
// options and not among them.
TEST(SimArguments, VersionAndTestImageAreTheirOwnRequests) {
  EXPECT_TRUE(sim::ParseSimArguments({"--version"}).version);
  // Takes two arguments after the option, first the file and then the size, which must lie between
  // 1 and 1073741824.
  const auto line = sim::ParseSimArguments({"--write-image", "x.bin", "4096"});
  EXPECT_EQ(line.error, "");
  EXPECT_EQ(line.image_file, "x.bin");
  EXPECT_EQ(line.image_size, 4096);
}

}  // namespace
}  // namespace zelkora::testing
