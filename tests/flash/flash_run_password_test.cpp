// Flash runs against a device that wants a password.
#include <regex>
#include <string>

#include "flash/device_password.h"
#include "flash/md5.h"
#include "flash_run_fixture.h"

namespace zelkora::testing {
namespace {

// Runs the flash against a simulated device that asks for a password, and checks the prompt, the
// answer the device received and the log. Each test starts the simulator with options from
// Device() and puts the reply to the prompt in events_.password, which PasswordWanted hands back
// during the run. events_ and sim_ live as long as the test, so a test that loops clears the
// records it compares and takes the simulator down itself.
constexpr const char* kPassword = "s3cret pa55";

std::string Md5Hex(const std::string& text) {
  Md5 md5;
  md5.Update(text.data(), text.size());
  return DigestText(md5.Finish());
}

class FlashRunPasswordTest : public FlashRunTest {
 protected:
  sim::SimOptions Device() {
    sim::SimOptions o;
    o.zero_delay = true;
    o.password = kPassword;
    return o;
  }
};

TEST_F(FlashRunPasswordTest, RightPasswordGoesOnAsWithoutOne) {
  for (const bool as_md5 : {false, true}) {
    SCOPED_TRACE(as_md5 ? "device keeps the MD5" : "device keeps the password");
    sim::SimOptions o = Device();
    // The plain password is removed, so that this device has only the hash to check the answer
    // against.
    if (as_md5) {
      o.password.clear();
      o.password_md5 = Md5Hex(kPassword);
    }
    StartDevice(o);
    Image(1460 * 2 + 100);
    request_.device_address = " " + request_.device_address + " ";
    events_.password = kPassword;
    events_.password_asked_for.clear();
    events_.lines.clear();
    request_.verbose = true;

    ASSERT_EQ(Run(), TFlashResult::Updated);
    EXPECT_EQ(events_.password_asked_for, std::vector<std::string>{"127.0.0.1"});
    const auto session = Session();
    EXPECT_EQ(session.received, image_);
    EXPECT_EQ(session.verdict, "OK");
    EXPECT_TRUE(
        std::regex_match(session.auth_answer, std::regex("200 [0-9a-f]{32} [0-9a-f]{32}\n")))
        << session.auth_answer;

    const auto messages = events_.Messages();
    EXPECT_TRUE(Contains(messages, "RET=OK"));
    EXPECT_TRUE(Contains(messages, kSuccessLines[1]));
    // Neither the password nor its hash, which opens the device just as well, is shown.
    for (const auto& line : events_.lines) {
      EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
      EXPECT_EQ(line.find(Md5Hex(kPassword)), std::string::npos) << line;
    }
    // Without this the next StartDevice would build its simulator while the old one is still
    // alive.
    sim_.reset();
  }
}

// Rows are filled by position, so the order of the fields matters. A password of nullopt stands
// for a prompt that was given no answer.
struct RefusedCase {
  const char* name;
  std::optional<std::string> password;
  bool always_fail = false;
  bool no_answer = false;
  std::string line;
  bool answered = true;  // an answer datagram reaches the device
};

// Found by googletest through the namespace of the type; otherwise a failing case would be printed
// as raw bytes.
void PrintTo(const RefusedCase& c, std::ostream* os) {
  *os << c.name;
}

class FlashRunRefused : public FlashRunPasswordTest,
                        public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(FlashRunRefused, EndsWithOneLineAndSendsNoImage) {
  const RefusedCase& c = GetParam();
  sim::SimOptions o = Device();
  o.auth_always_fail = c.always_fail;
  o.auth_no_answer = c.no_answer;
  StartDevice(o);
  Image(3000);
  events_.password = c.password;
  TFlashTimings t = FastTimings();
  t.reply_wait = 500;

  ASSERT_EQ(Run(t), TFlashResult::Failed);
  const auto messages = events_.Messages();
  EXPECT_EQ(messages.back(), c.line);
  EXPECT_FALSE(Contains(messages, "Wait for device data channel"));
  EXPECT_TRUE(events_.positions.empty());
  // One prompt per run: a refused password does not lead to a second question.
  EXPECT_EQ(events_.password_asked_for.size(), 1u);

  if (!c.answered) {
    // The device waits for an answer that does not come: its session stays open.
    EXPECT_FALSE(sim_->WaitSessions(1, 300)) << "no answer may reach the device";
    return;
  }
  const auto session = Session();
  EXPECT_FALSE(session.connected);
  EXPECT_FALSE(session.auth_answer.empty());
}

// The long password has 1025 bytes, one over the limit its line names. The two rows ending in
// false stop before an answer is sent.
INSTANTIATE_TEST_SUITE_P(
    Device, FlashRunRefused,
    ::testing::Values(RefusedCase{"WrongPassword", "not it", false, false,
                                  "Device refused the password"},
                      RefusedCase{"DeviceRefusesEveryAnswer", kPassword, true, false,
                                  "Device refused the password"},
                      RefusedCase{"NoAnswerToTheAnswer", kPassword, false, true,
                                  "No device response to the password"},
                      RefusedCase{"NoPasswordGiven", std::nullopt, false, false,
                                  "No password given: the device requires one", false},
                      // Typed beyond what any device takes: said so, and nothing is sent.
                      RefusedCase{"PasswordTooLong", std::string(1025, 'p'), false, false,
                                  "Password longer than 1024 bytes: not sent", false}),
    [](const auto& info) { return info.param.name; });

// The nonce has 32 hex digits. The replies carry 31 digits, 33 digits, and 31 digits followed by
// an x, which has the right length but a wrong character.
TEST_F(FlashRunPasswordTest, NonceOfAnotherShapeIsAnInvalidResponse) {
  const std::string nonce = "0e66a2b4c6d8e0f1a3b5c7d9e1f3a5b7";
  events_.password = kPassword;
  Image(100);
  for (const std::string& reply :
       {"AUTH " + nonce.substr(1), "AUTH " + nonce + "0", "AUTH " + nonce.substr(1) + "x"}) {
    sim::SimOptions o = Device();
    o.reply = sim::SimOptions::Reply::Custom;
    o.reply_text = reply;
    StartDevice(o);
    events_.lines.clear();

    ASSERT_EQ(Run(), TFlashResult::Failed) << reply;
    EXPECT_EQ(events_.Messages().back(), "Invalid device response: " + reply);
    sim_.reset();
  }
  // Not cleared in the loop, so this covers all three replies: a malformed challenge is rejected
  // before the user is asked.
  EXPECT_TRUE(events_.password_asked_for.empty());
}

}  // namespace
}  // namespace zelkora::testing
