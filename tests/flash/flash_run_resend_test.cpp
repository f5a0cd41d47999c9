// Datagrams lost between the tool and the device: the invitation and the password answer go
// again while the device has said nothing, and never once it has answered.
#include <functional>

#include "flash_run_fixture.h"

namespace zelkora::testing {
namespace {

constexpr const char* kPassword = "s3cret pa55";

struct LossCase {
  const char* name;
  std::function<void(sim::SimOptions&)> link;
  int datagrams;  // what reached the device in the whole run
};

void PrintTo(const LossCase& c, std::ostream* os) {
  *os << c.name;
}

class FlashRunLosses : public FlashRunTest, public ::testing::WithParamInterface<LossCase> {};

// The product's waits, and the device's own pauses: each run outlasts the first resend's time,
// so a resend after an answer would reach the device.
TEST_P(FlashRunLosses, UpdateTheDeviceWithTheLogAsWithoutThem) {
  const LossCase& c = GetParam();
  sim::SimOptions o;
  c.link(o);
  StartDevice(o);
  Image(1460 * 2 + 100);
  events_.password = kPassword;

  ASSERT_EQ(Run(TFlashTimings{}), TFlashResult::Updated);
  const auto session = Session();
  EXPECT_EQ(session.received, image_);
  EXPECT_EQ(session.verdict, "OK");
  std::vector<std::string> expected = {
      "**** Flash ESP with [" + request_.image_file + "]",
      "Send invitation to ESP @ 127.0.0.1 with MD5[" + session.md5 + "]",
      "Wait for device data channel",
      "Sending data...",
  };
  expected.insert(expected.end(), kSuccessLines.begin(), kSuccessLines.end());
  EXPECT_EQ(events_.Messages(), expected);

  sim_->Stop();
  EXPECT_EQ(sim_->Datagrams(), c.datagrams);
  // A repeated answer is the first one again; a fresh one would be a second, different answer.
  std::vector<std::string> answers;
  for (const auto& e : sim_->Events()) {
    if (e.rfind("answer to AUTH", 0) == 0) answers.push_back(e.substr(e.find('"')));
  }
  for (const auto& a : answers)
    EXPECT_EQ(a, answers.front());
}

void WithPassword(sim::SimOptions& o) {
  o.password = kPassword;
}

INSTANTIATE_TEST_SUITE_P(
    Link, FlashRunLosses,
    ::testing::Values(
        LossCase{"NothingLost", [](sim::SimOptions&) {}, 1},
        LossCase{"NothingLostWithAPassword", WithPassword, 2},
        LossCase{"FirstInvitationLost", [](sim::SimOptions& o) { o.drop_datagrams = 1; }, 2},
        LossCase{"FirstTwoInvitationsLost", [](sim::SimOptions& o) { o.drop_datagrams = 2; }, 3},
        LossCase{"FirstPasswordAnswerLost",
                 [](sim::SimOptions& o) {
                   WithPassword(o);
                   o.drop_auth_answers = 1;
                 },
                 3},
        // The device's connection back stands for its "OK".
        LossCase{"OkLost", [](sim::SimOptions& o) { o.lose_ok = true; }, 1},
        LossCase{"OkToThePasswordLost",
                 [](sim::SimOptions& o) {
                   WithPassword(o);
                   o.lose_ok = true;
                 },
                 2}),
    [](const auto& info) { return std::string(info.param.name); });

// Only the invited device's connection stands for its "OK"; anyone else's is closed and the
// wait goes on to its end.
TEST_F(FlashRunTest, ConnectionFromAnotherAddressIsNoAnswer) {
  sim::SimOptions o;
  o.zero_delay = true;
  o.lose_ok = true;
  o.connect_from = "127.0.0.2";
  StartDevice(o);
  Image(3000);
  request_.verbose = true;

  ASSERT_EQ(Run(), TFlashResult::Failed);
  const auto messages = events_.Messages();
  EXPECT_TRUE(Contains(messages, "Lsnr: connection from 127.0.0.2 closed: not the device"));
  EXPECT_TRUE(Contains(messages, "No device response (invitation sent 4 times)"));
  EXPECT_FALSE(Contains(messages, "Wait for device data channel"));
  sim_->Stop();
  for (const auto& s : sim_->Sessions())
    EXPECT_TRUE(s.received.empty());
}

}  // namespace
}  // namespace zelkora::testing
