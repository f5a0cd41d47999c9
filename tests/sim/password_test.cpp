// A device with a password: "AUTH <nonce>", the tool's answer, and the device's word on it.
#include <functional>
#include <regex>

#include "device_fixture.h"
#include "sim/auth_answer.h"

namespace zelkora::testing {
namespace {

// Plays the tool's half of a password exchange against a simulated device: an invitation goes out,
// the nonce is taken from the "AUTH" reply, an answer is built on it, and the device's word is
// compared with the expected one. The order matters, because an answer can only be worked out once
// the nonce has arrived. A table of cases varies the device's options and the answer, while the
// separate tests cover a second try, a foreign socket and a scripted reply. The helpers that build
// and damage answers share one fixed cnonce, so the nonce is what changes a right answer from one
// exchange to the next.
const std::string kImage = ImageBytes(kPiece + 296);
const std::string kCnonce = "fedcba9876543210fedcba9876543210";

TEST(AuthResponse, MatchesTheValueWorkedOutByHand) {
  // printf %s secret | md5sum, then the same over "<that>:<nonce>:<cnonce>".
  EXPECT_EQ(sim::Md5Hex("secret"), "5eb65d433a752f20d1da4eb86c784c8a");
  EXPECT_EQ(sim::AuthResponse("5eb65d433a752f20d1da4eb86c784c8a",
                              "0123456789abcdef0123456789abcdef", kCnonce),
            "97a3111e1a27299c210fc49a94a97011");
}

// The nonce of an "AUTH <nonce>" reply; empty when the reply is something else.
std::string NonceOf(const std::optional<Datagram>& reply) {
  // regex_match has to cover the whole reply, so a trailing line end or an upper-case digit also
  // yields an empty nonce.
  static const std::regex kAuth("AUTH ([0-9a-f]{32})");
  std::smatch m;
  if (!reply || !std::regex_match(reply->text, m, kAuth)) return {};
  return m[1];
}

// The response is computed from the password's MD5 text, not from the password itself. The line
// end must stay the last character: the cases below cut it off or insert just before it.
std::string RightAnswer(const std::string& nonce) {
  return "200 " + kCnonce + " " + sim::AuthResponse(sim::Md5Hex("secret"), nonce, kCnonce) + "\n";
}

struct ExchangeCase {
  const char* name;
  // Runs after the password is set, so a case can clear or replace it.
  std::function<void(sim::SimOptions&)> script;  // on a device with the password "secret"
  std::function<std::string(const std::string& nonce)> answer;
  std::string word;  // the device's word on the answer; empty: none
};

void PrintTo(const ExchangeCase& c, std::ostream* os) {
  *os << c.name;
}

class Exchange : public DeviceTest, public ::testing::WithParamInterface<ExchangeCase> {};

TEST_P(Exchange, DeviceJudgesTheAnswer) {
  const ExchangeCase& c = GetParam();
  sim::SimOptions o = Fast();
  o.password = "secret";
  c.script(o);
  StartDevice(o);

  tool_.Send(DevicePort(), tool_.InvitationFor(kImage));
  const std::string nonce = NonceOf(tool_.Reply(kWaitMs));
  ASSERT_FALSE(nonce.empty());
  const std::string answer = c.answer(nonce);
  tool_.Send(DevicePort(), answer);
  // Where silence is expected the full wait is spent, so it is kept to 150 ms.
  const auto word = tool_.Reply(c.word.empty() ? 150 : kWaitMs);

  // No reply becomes an empty text, which is how an empty `word` matches silence.
  EXPECT_EQ(word.value_or(Datagram{}).text, c.word);
  if (c.word == "OK") {
    ASSERT_TRUE(tool_.Accept(kWaitMs)) << "the update goes on after the right answer";
    tool_.SendData(kImage);
    EXPECT_TRUE(CountsThen(tool_.ReadToEnd().bytes, kImage.size(), "OK"));
  }
  const auto session = Session();
  // The session keeps the answer exactly as sent, line end included, even when the device gives no
  // word on it.
  EXPECT_EQ(session.auth_answer, answer);
  EXPECT_EQ(session.auth_reply, c.word);
  EXPECT_EQ(session.connected, c.word == "OK");
  EXPECT_EQ(session.verdict, c.word == "OK" ? "OK" : "");
}

std::string Upper(std::string text) {
  // The cast matters because toupper is undefined for negative char values.
  for (char& ch : text)
    ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return text;
}

// Well-formed answers with a wrong value expect "Authentication Failed"; answers of the wrong
// shape expect silence.
INSTANTIATE_TEST_SUITE_P(
    Answers, Exchange,
    ::testing::Values(
        ExchangeCase{"Right", [](sim::SimOptions&) {}, RightAnswer, "OK"},
        ExchangeCase{"RightWithoutLineEnd", [](sim::SimOptions&) {},
                     [](const std::string& n) {
                       std::string a = RightAnswer(n);
                       a.pop_back();
                       return a;
                     },
                     "OK"},
        ExchangeCase{"RightForTheStoredDigest",
                     [](sim::SimOptions& o) {
                       // With the password cleared, only the digest can let the tool in. It is
                       // given in upper case while the answer hashes the lower-case text, so the
                       // case of the stored digest must not matter.
                       o.password.clear();
                       o.password_md5 = Upper(sim::Md5Hex("secret"));
                     },
                     RightAnswer, "OK"},
        ExchangeCase{"WrongPassword", [](sim::SimOptions&) {},
                     [](const std::string& n) {
                       return "200 " + kCnonce + " " +
                              sim::AuthResponse(sim::Md5Hex("Secret"), n, kCnonce) + "\n";
                     },
                     "Authentication Failed"},
        ExchangeCase{"ForAnotherNonce", [](sim::SimOptions&) {},
                     [](const std::string&) { return RightAnswer(std::string(32, '0')); },
                     "Authentication Failed"},
        ExchangeCase{"CnonceShort", [](sim::SimOptions&) {},
                     [](const std::string& n) {
                       // The response is computed over the same 31 digits, so the length is all
                       // that is wrong.
                       return "200 " + kCnonce.substr(1) + " " +
                              sim::AuthResponse(sim::Md5Hex("secret"), n, kCnonce.substr(1)) + "\n";
                     },
                     ""},
        ExchangeCase{"ResponseLong", [](sim::SimOptions&) {},
                     [](const std::string& n) {
                       // Inserting before the line end makes the response 33 digits long.
                       std::string a = RightAnswer(n);
                       a.insert(a.size() - 1, "0");
                       return a;
                     },
                     ""},
        ExchangeCase{"OtherCommand", [](sim::SimOptions&) {},
                     [](const std::string& n) { return "201" + RightAnswer(n).substr(3); }, ""},
        ExchangeCase{"AnInvitationInstead", [](sim::SimOptions&) {},
                     [](const std::string&) { return "0 4000 1000 " + kCnonce + "\r\n"; }, ""},
        ExchangeCase{"NoAnswerScripted", [](sim::SimOptions& o) { o.auth_no_answer = true; },
                     RightAnswer, ""},
        ExchangeCase{"FailScripted", [](sim::SimOptions& o) { o.auth_always_fail = true; },
                     RightAnswer, "Authentication Failed"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceTest, IdleAgainAfterAFailedAnswerWithAFreshNonce) {
  sim::SimOptions o = Fast();
  o.password = "secret";
  StartDevice(o);

  tool_.Send(DevicePort(), tool_.InvitationFor(kImage));
  const std::string first = NonceOf(tool_.Reply(kWaitMs));
  ASSERT_FALSE(first.empty());
  // 32 zeros have the right shape, so this draws a refusal and not silence.
  tool_.Send(DevicePort(), "200 " + kCnonce + " " + std::string(32, '0') + "\n");
  ASSERT_EQ(tool_.Reply(kWaitMs).value_or(Datagram{}).text, "Authentication Failed");

  tool_.Send(DevicePort(), tool_.InvitationFor(kImage));
  const std::string second = NonceOf(tool_.Reply(kWaitMs));
  EXPECT_FALSE(second.empty());
  EXPECT_NE(second, first);
  tool_.Send(DevicePort(), RightAnswer(second));
  EXPECT_EQ(tool_.Reply(kWaitMs).value_or(Datagram{}).text, "OK");
  EXPECT_TRUE(tool_.Accept(kWaitMs));
}

TEST_F(DeviceTest, AnAnswerFromAnotherSocketIsIgnored) {
  sim::SimOptions o = Fast();
  o.password = "secret";
  StartDevice(o);
  ToolSide other;

  tool_.Send(DevicePort(), tool_.InvitationFor(kImage));
  const std::string nonce = NonceOf(tool_.Reply(kWaitMs));
  ASSERT_FALSE(nonce.empty());
  other.Send(DevicePort(), RightAnswer(nonce));
  EXPECT_FALSE(other.Reply(150).has_value());
  // The wait above has already given a stray reply time to arrive, so a poll is enough here.
  EXPECT_FALSE(tool_.Reply(0).has_value());

  // The same nonce still works: the foreign answer neither used it up nor ended the exchange.
  tool_.Send(DevicePort(), RightAnswer(nonce));
  EXPECT_EQ(tool_.Reply(kWaitMs).value_or(Datagram{}).text, "OK");
}

TEST_F(DeviceTest, AScriptedReplyWinsOverThePassword) {
  sim::SimOptions o = Fast();
  o.password = "secret";
  // The scripted error comes in place of the "AUTH" reply, so no nonce is ever handed out.
  o.reply = sim::SimOptions::Reply::Err;
  StartDevice(o);

  tool_.Send(DevicePort(), tool_.InvitationFor(kImage));
  EXPECT_EQ(tool_.Reply(kWaitMs).value_or(Datagram{}).text, "ERR: ERROR[4]: Not Enough Space");
}

}  // namespace
}  // namespace zelkora::testing
