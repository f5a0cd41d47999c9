// Flash runs to a device that wants a password: the window asks once, keeps it for the
// device's address, and asks again once a run that used it has failed.

#include <string>

#include "flash_fixture.h"
#include "prompt_answerer.h"

namespace zelkora::testing {
namespace {

std::function<void(QDialog*)> Give(const char* password) {
  return [password](QDialog* prompt) {
    Type(prompt, password);
    Button(prompt, QDialogButtonBox::Ok)->click();
  };
}

using WindowPasswordTest = WindowDeviceTest;

TEST_F(WindowPasswordTest, AskedOnceKeptForTheAddressAndAskedAgainAfterARefusal) {
  const std::string image = dir_.WriteFile("image.bin", ImageBytes(3000));
  sim::SimOptions protected_device;
  protected_device.password = "s3cret";
  Inputs(image, StartDevice(protected_device).UdpPort());

  {
    PromptAnswerer user(Give("s3cret"));
    ASSERT_EQ(ClickFlash(), TFlashResult::Updated) << LogText().toStdString();
    EXPECT_EQ(user.seen.count, 1);
    EXPECT_EQ(user.seen.text, "Password for the device at 127.0.0.1:");
    ASSERT_EQ(ClickFlash(), TFlashResult::Updated) << LogText().toStdString();
    EXPECT_EQ(user.seen.count, 1) << "the second run takes the kept password";
  }
  ASSERT_TRUE(device_->WaitSessions(2, 5000));
  for (const sim::SimSession& session : device_->Sessions())
    EXPECT_EQ(session.auth_reply, "OK");
  EXPECT_FALSE(LogText().contains(QStringLiteral("s3cret"))) << "the password is never logged";

  // The board was given another password meanwhile: the kept one is refused once, and the
  // next run asks for the new one.
  protected_device.password = "n3w";
  Inputs(image, StartDevice(protected_device).UdpPort());
  {
    PromptAnswerer user(Give("n3w"));
    EXPECT_EQ(ClickFlash(), TFlashResult::Failed);
    EXPECT_EQ(user.seen.count, 0) << "the kept password was tried first";
    ASSERT_EQ(ClickFlash(), TFlashResult::Updated) << LogText().toStdString();
    EXPECT_EQ(user.seen.count, 1);
  }
}

}  // namespace
}  // namespace zelkora::testing
