// Which datagrams the device takes as an invitation, and what it answers.
#include <regex>

#include "device_fixture.h"

namespace zelkora::testing {
namespace {

using Reply = sim::SimOptions::Reply;

// Belongs to no image. The device never connects in these tests, so only the form counts: 32 hex
// digits.
const std::string kMd5 = "0123456789abcdef0123456789abcdef";

struct InvitationCase {
  // Used as the test's name, so it takes letters and digits only and must be unique in its table.
  const char* name;
  std::string datagram;
  bool taken;
};

// Keeps failure messages to the case's name; some datagrams hold bytes that would print badly.
void PrintTo(const InvitationCase& c, std::ostream* os) {
  *os << c.name;
}

class InvitationText : public DeviceTest, public ::testing::WithParamInterface<InvitationCase> {};

TEST_P(InvitationText, IsTakenOrIgnoredWithoutAWord) {
  const InvitationCase& c = GetParam();
  sim::SimOptions o = Fast();
  // The session then ends without a transfer, and nobody has to listen on port 4000, which the
  // datagrams name.
  o.connect = sim::SimOptions::Connect::Never;
  StartDevice(o);

  tool_.Send(DevicePort(), c.datagram);
  // Waiting for the session first is what makes the short wait below enough: by then a reply has
  // been sent or will not come.
  const auto session = Session();
  // The reply, when there is one, is sent before the session is recorded.
  const auto reply = tool_.Reply(100);

  // An ignored datagram is recorded as a session too, with its bytes unchanged; without that,
  // Session() would run into its time limit for those cases.
  EXPECT_EQ(session.invitation, c.datagram);
  EXPECT_EQ(session.ignored, !c.taken);
  if (c.taken) {
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->text, "OK");
    EXPECT_EQ(session.tcp_port, 4000);
    EXPECT_EQ(session.size, 1000);
    EXPECT_EQ(session.md5, kMd5);
  } else {
    // GoogleTest evaluates the streamed text only when the check fails, so the empty reply is not
    // dereferenced on success.
    EXPECT_FALSE(reply.has_value()) << "answered: " << reply->text;
    EXPECT_TRUE(session.reply.empty());
  }
}

// The line end may be "\r\n", "\n" or missing, but not "\r" alone or doubled. Fields are separated
// by exactly one space, the digest fails with 31 or 33 digits, and ports 0 and 65536 lie just
// outside the range. The binary case passes its length of 9 because a plain literal would stop at
// the zero byte; it holds four raw bytes and then " 0 40".
INSTANTIATE_TEST_SUITE_P(
    Datagrams, InvitationText,
    ::testing::Values(InvitationCase{"CrLf", "0 4000 1000 " + kMd5 + "\r\n", true},
                      InvitationCase{"Lf", "0 4000 1000 " + kMd5 + "\n", true},
                      InvitationCase{"NoLineEnd", "0 4000 1000 " + kMd5, true},
                      InvitationCase{"Empty", "", false},
                      InvitationCase{"Words", "hello device", false},
                      InvitationCase{"CrAlone", "0 4000 1000 " + kMd5 + "\r", false},
                      InvitationCase{"TwoLineEnds", "0 4000 1000 " + kMd5 + "\r\n\r\n", false},
                      InvitationCase{"UnknownCommand", "1 4000 1000 " + kMd5 + "\r\n", false},
                      InvitationCase{"FilesystemCommand", "100 4000 1000 " + kMd5 + "\r\n", true},
                      InvitationCase{"Md5Short", "0 4000 1000 " + kMd5.substr(1) + "\r\n", false},
                      InvitationCase{"Md5Long", "0 4000 1000 " + kMd5 + "0\r\n", false},
                      InvitationCase{"ThreeFields", "0 4000 1000\r\n", false},
                      InvitationCase{"FiveFields", "0 4000 1000 " + kMd5 + " more\r\n", false},
                      InvitationCase{"DoubleSpace", "0  4000 1000 " + kMd5 + "\r\n", false},
                      InvitationCase{"PortNotANumber", "0 port 1000 " + kMd5 + "\r\n", false},
                      InvitationCase{"SizeWithUnit", "0 4000 1k " + kMd5 + "\r\n", false},
                      InvitationCase{"PortZero", "0 0 1000 " + kMd5 + "\r\n", false},
                      InvitationCase{"PortTooLarge", "0 65536 1000 " + kMd5 + "\r\n", false},
                      InvitationCase{"Binary", std::string("\xE9\x00\x01\xFF 0 4000", 9), false}),
    [](const auto& info) { return std::string(info.param.name); });

struct ReplyCase {
  const char* name;
  Reply reply;
  // Empty leaves the device its default: for Err that is the "Not Enough Space" reason.
  std::string reply_text;
  bool other_port;
  long size;
  // Since this is a regular expression, brackets in an expected error text must be escaped.
  std::string expected;  // a pattern; empty: no answer at all
};

void PrintTo(const ReplyCase& c, std::ostream* os) {
  *os << c.name;
}

class ReplyVariant : public DeviceTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(ReplyVariant, AnswersAsScripted) {
  const ReplyCase& c = GetParam();
  sim::SimOptions o = Fast();
  o.reply = c.reply;
  o.reply_text = c.reply_text;
  o.reply_from_other_port = c.other_port;
  // Only the reply is under test, so the session may end right after it.
  o.connect = sim::SimOptions::Connect::Never;
  StartDevice(o);

  tool_.Send(DevicePort(), "0 4000 " + std::to_string(c.size) + " " + kMd5 + "\r\n");
  // As above, the session comes first so that 100 ms suffice to show that no reply was sent.
  const auto session = Session();
  const auto reply = tool_.Reply(100);

  // Must return here: an empty pattern would otherwise be matched against a reply that does not
  // exist.
  if (c.expected.empty()) {
    EXPECT_FALSE(reply.has_value()) << "answered: " << reply->text;
    return;
  }
  ASSERT_TRUE(reply.has_value());
  // regex_match has to cover the whole text, so a stray space or line end around "OK" fails the
  // case.
  EXPECT_TRUE(std::regex_match(reply->text, std::regex(c.expected))) << reply->text;
  EXPECT_EQ(session.reply, reply->text);
  // The tool sees the sender's port, which tells a reply from the service socket apart from one
  // sent through another.
  if (c.other_port)
    EXPECT_NE(reply->from_port, DevicePort());
  else
    EXPECT_EQ(reply->from_port, DevicePort()) << "devices answer from their service port";
}

// An announced size of 0 overrides the scripted Ok and Auth with the "Bad Size Given" error, but a
// Custom text is sent as it stands, even for size 0. CustomExactly keeps its spaces and line end
// to show that nothing is trimmed.
INSTANTIATE_TEST_SUITE_P(
    Replies, ReplyVariant,
    ::testing::Values(
        ReplyCase{"Ok", Reply::Ok, "", false, 1000, "OK"},
        ReplyCase{"Auth", Reply::Auth, "", false, 1000, "AUTH [0-9a-f]{32}"},
        ReplyCase{"ErrDefault", Reply::Err, "", false, 1000,
                  R"(ERR: ERROR\[4\]: Not Enough Space)"},
        ReplyCase{"ErrReason", Reply::Err, "ERROR[2]: Flash Erase Failed", false, 1000,
                  R"(ERR: ERROR\[2\]: Flash Erase Failed)"},
        ReplyCase{"CustomExactly", Reply::Custom, " OK \r\n", false, 1000, " OK \r\n"},
        ReplyCase{"SizeZero", Reply::Ok, "", false, 0, R"(ERR: ERROR\[5\]: Bad Size Given)"},
        ReplyCase{"SizeZeroAuth", Reply::Auth, "", false, 0, R"(ERR: ERROR\[5\]: Bad Size Given)"},
        ReplyCase{"SizeZeroCustom", Reply::Custom, "OK", false, 0, "OK"},
        ReplyCase{"None", Reply::None, "", false, 1000, ""},
        ReplyCase{"OtherPort", Reply::Ok, "", true, 1000, "OK"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zelkora::testing
