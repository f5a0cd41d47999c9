// A lossy link between the tool and the device: datagrams that never arrive, either way.
#include <regex>

#include "device_fixture.h"
#include "sim/auth_answer.h"

namespace zelkora::testing {
namespace {

const std::string kImage = ImageBytes(kPiece + 296);
const std::string kCnonce = "fedcba9876543210fedcba9876543210";

std::string NonceOf(const std::optional<Datagram>& reply) {
  static const std::regex kAuth("AUTH ([0-9a-f]{32})");
  std::smatch m;
  if (!reply || !std::regex_match(reply->text, m, kAuth)) return {};
  return m[1];
}

std::string RightAnswer(const std::string& nonce) {
  return "200 " + kCnonce + " " + sim::AuthResponse(sim::Md5Hex("secret"), nonce, kCnonce) + "\n";
}

// The device takes its datagrams one by one, so the ones sent together meet the drops in order.
TEST_F(DeviceTest, DroppedInvitationsGetNoAnswerAndTheNextIsServed) {
  sim::SimOptions o = Fast();
  o.drop_datagrams = 2;
  StartDevice(o);

  for (int i = 0; i < 3; ++i)
    tool_.Send(DevicePort(), tool_.InvitationFor(kImage));
  EXPECT_EQ(tool_.Reply(kWaitMs).value_or(Datagram{}).text, "OK");
  ASSERT_TRUE(tool_.Accept(kWaitMs));
  SendPieces(kImage, PiecesOf(kImage));
  EXPECT_TRUE(tool_.ReadToEnd().bytes.ends_with("OK"));

  EXPECT_EQ(Session().received, kImage);
  device_->Stop();
  EXPECT_EQ(device_->Sessions().size(), 1u) << "a dropped datagram is no invitation";
  EXPECT_EQ(device_->Datagrams(), 3);
}

TEST_F(DeviceTest, DroppedAnswerToAuthLeavesTheDeviceWaitingForIt) {
  sim::SimOptions o = Fast();
  o.password = "secret";
  o.drop_auth_answers = 1;
  StartDevice(o);

  tool_.Send(DevicePort(), tool_.InvitationFor(kImage));
  const std::string nonce = NonceOf(tool_.Reply(kWaitMs));
  ASSERT_FALSE(nonce.empty());
  tool_.Send(DevicePort(), RightAnswer(nonce));
  tool_.Send(DevicePort(), RightAnswer(nonce));
  EXPECT_EQ(tool_.Reply(kWaitMs).value_or(Datagram{}).text, "OK");
  EXPECT_TRUE(tool_.Accept(kWaitMs));
  EXPECT_TRUE(HasEvent("answer to AUTH dropped (scripted)"));
}

// The "OK" never arrives, but the device goes on to connect back: after the invitation, and
// after a right answer to its challenge.
TEST_F(DeviceTest, LostOkStillLeadsToTheConnection) {
  for (const bool password : {false, true}) {
    SCOPED_TRACE(password ? "with a password" : "without one");
    sim::SimOptions o = Fast();
    o.lose_ok = true;
    if (password) o.password = "secret";
    StartDevice(o);
    ToolSide tool;

    tool.Send(DevicePort(), tool.InvitationFor(kImage));
    if (password) {
      const std::string nonce = NonceOf(tool.Reply(kWaitMs));
      ASSERT_FALSE(nonce.empty()) << "only the OK is lost";
      tool.Send(DevicePort(), RightAnswer(nonce));
    }
    ASSERT_TRUE(tool.Accept(kWaitMs)) << "the device did not connect";
    EXPECT_FALSE(tool.Reply(0).has_value()) << "the OK came after all";
    EXPECT_TRUE(HasEvent("reply lost on the way (scripted): \"OK\""));
  }
}

}  // namespace
}  // namespace zelkora::testing
