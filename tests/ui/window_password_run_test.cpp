// Flash runs to a device that wants a password: the window asks once, keeps it for the
// device's address, and asks again once a run that used it has failed; the prompt names a
// board picked from the list by its name.

#include <mutex>
#include <string>
#include <vector>

#include "ui/board_list.h"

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

// A window whose list offers the boards the test puts into it.
class WindowListedBoardTest : public WindowDeviceTest {
 protected:
  void SetUp() override {
    Open(std::make_unique<TfmMainFlash>([this](const TCancelToken&) {
      const std::lock_guard lock(mutex_);
      return listed_;
    }));
  }
  void List(std::vector<TBoardChoice> boards) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !W().Boards().Browsing(); }, 5000));
    {
      const std::lock_guard lock(mutex_);
      listed_ = std::move(boards);
    }
    W().Boards().Browse();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return !W().Boards().Browsing() &&
                 AddressField()->count() == static_cast<int>(listed_.size());
        },
        5000));
  }

  std::mutex mutex_;
  std::vector<TBoardChoice> listed_;
};

TEST_F(WindowListedBoardTest, PromptNamesABoardPickedFromTheListByItsName) {
  const std::string image = dir_.WriteFile("image.bin", ImageBytes(3000));
  sim::SimOptions garage;
  garage.password = "s3cret";
  Inputs(image, 1);
  List({{"esp8266-garage", "127.0.0.1", StartDevice(garage).UdpPort(), true}});
  emit AddressField()->activated(0);
  ASSERT_EQ(AddressField()->currentText().toStdString(), "127.0.0.1");
  {
    PromptAnswerer user(Give("s3cret"));
    ASSERT_EQ(ClickFlash(), TFlashResult::Updated) << LogText().toStdString();
    EXPECT_EQ(user.seen.count, 1);
    EXPECT_EQ(user.seen.text.toStdString(), "Password for esp8266-garage (127.0.0.1):");
  }

  // Another address typed over the picked one is named by its address alone.
  garage.bind_address = "127.0.0.2";
  const int other_port = StartDevice(garage).UdpPort();
  AddressField()->setEditText(QStringLiteral("127.0.0.2"));
  Edit("edTargetPort")->setText(QString::number(other_port));
  {
    PromptAnswerer user(Give("s3cret"));
    ASSERT_EQ(ClickFlash(), TFlashResult::Updated) << LogText().toStdString();
    EXPECT_EQ(user.seen.text.toStdString(), "Password for the device at 127.0.0.2:");
  }
}

}  // namespace
}  // namespace zelkora::testing
