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
    << "] zero=" << o.zero_delay << " idle=" << o.idle_timeout_ms << " save=" << o.save_to;
  return s.str();
}

struct GoodCase {
  const char* name;
  std::vector<std::string> args;
  std::function<void(SimOptions&)> expected;  // applied to the defaults
};

void PrintTo(const GoodCase& c, std::ostream* os) {
  *os << c.name;
}

class GoodArguments : public ::testing::TestWithParam<GoodCase> {};

TEST_P(GoodArguments, SetTheirFieldOnly) {
  const GoodCase& c = GetParam();
  const auto line = sim::ParseSimArguments(c.args);
  ASSERT_EQ(line.error, "");
  SimOptions expected;
  c.expected(expected);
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
        GoodCase{"SaveTo", {"--save-to", "out.bin"}, [](SimOptions& o) { o.save_to = "out.bin"; }}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadCase {
  const char* name;
  std::vector<std::string> args;
  std::string error;
};

void PrintTo(const BadCase& c, std::ostream* os) {
  *os << c.name;
}

class BadArguments : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadArguments, AreNamedInOneLine) {
  const BadCase& c = GetParam();
  const auto line = sim::ParseSimArguments(c.args);
  EXPECT_EQ(line.error, c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Options, BadArguments,
    ::testing::Values(
        BadCase{"Unknown", {"--bogus"}, "unknown option: --bogus"},
        BadCase{"Positional", {"8266"}, "unknown option: 8266"},
        BadCase{"MissingValue", {"--port"}, "--port needs a value (N)"},
        BadCase{"PortTooLarge", {"--port", "65536"}, "--port: not a number from 0 to 65535: 65536"},
        BadCase{"PortWithSign", {"--port", "+80"}, "--port: not a number from 0 to 65535: +80"},
        BadCase{"NegativeCount",
                {"--close-after", "-1"},
                "--close-after: not a number from 0 to 9223372036854775807: -1"},
        BadCase{
            "AckEveryZero", {"--ack-every", "0"}, "--ack-every: not a number from 1 to 1048576: 0"},
        BadCase{"HostName",
                {"--bind", "localhost"},
                "--bind: not a numeric IPv4 or IPv6 address: localhost"},
        BadCase{"SwitchWithValue", {"--once=yes"}, "--once takes no value"},
        BadCase{"BothConnectScripts",
                {"--never-connect", "--connect-and-close"},
                "--connect-and-close: --never-connect and --connect-and-close exclude each other"}),
    [](const auto& info) { return std::string(info.param.name); });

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
                             "--save-to FILE"}) {
    EXPECT_NE(usage.find("\n  " + std::string(option) + " "), std::string::npos) << option;
  }
  EXPECT_TRUE(sim::ParseSimArguments({"--port", "1", "-h"}).help);
}

}  // namespace
}  // namespace zelkora::testing
