// Flash runs started from the window: against the simulated device on loopback, and runs that
// stop early.

#include <QPushButton>
#include <QWidget>
#include <random>
#include <string>

#include "flash/file_platform.h"
#include "flash/local_port.h"
#include "flash_fixture.h"
#include "prompt_answerer.h"
#include "support/gzip_bytes.h"

namespace zelkora::testing {
namespace {

#ifdef ZF_HAVE_DEVICE_SIM

// Each test puts an image path and a port into the window, clicks Flash and compares the run's
// result with the log, the progress bar and, where a device takes part, what that device received.
// The device keeps its own record of sessions, so tests wait for a session before reading it. Two
// kinds of bad ending are told apart: Failed leaves its reason in the log, Error also hands a
// message to the error prompt. The tests at the end need no device and are built even without the
// simulator.
TEST_F(WindowDeviceTest, FlashClickSendsTheImageFillsTheLogAndEndsWithTheBarFull) {
  sim::DeviceSim& device = StartDevice();
  // Pieces hold up to 1460 bytes, so 4000 bytes go as 1460, 1460 and 1080.
  const std::string bytes = ImageBytes(4000);  // three pieces, the last one short
  const std::string image = dir_.WriteFile("image.bin", bytes);
  Inputs(image, device.UdpPort());
  Check("cbxPortLocalRandom")->setChecked(true);
  Edit("edPortLocal")->setText(QStringLiteral("4000"));  // "random" is checked: replaced
  // The first draw is the same port in every process, and programs beside this one draw it
  // too: this run draws from another place in the sequence.
  for (unsigned n = std::random_device{}() % 4096; n > 0; --n)
    RandomBelow(2);

  ASSERT_EQ(ClickFlash(), TFlashResult::Updated) << LogText().toStdString();

  // The window may report success before the device has filed its session; without the wait,
  // front() could be called on an empty list.
  ASSERT_TRUE(device.WaitSessions(1, 5000));
  const sim::SimSession session = device.Sessions().front();
  EXPECT_EQ(session.received, bytes);
  EXPECT_EQ(Bar()->value(), 100);
  EXPECT_EQ(Bar()->maximum(), 100);
  EXPECT_TRUE(FlashButton()->isEnabled());

  bool is_number = false;
  const int port = Edit("edPortLocal")->text().toInt(&is_number);
  EXPECT_TRUE(is_number) << Edit("edPortLocal")->text().toStdString();
  // The 4000 typed above lies below this range, so a run that kept the typed port would fail here.
  EXPECT_GE(port, 10000);
  EXPECT_LE(port, 32766);
  EXPECT_EQ(port, session.tcp_port) << "the port drawn is the one the device was told";

  EXPECT_TRUE(LogHas(QString::fromStdString("**** Flash ESP with [" + image + "]")));
  EXPECT_TRUE(LogHas(QStringLiteral("Send invitation to ESP @ 127.0.0.1 with MD5[")));
  EXPECT_TRUE(LogHas(QStringLiteral("Sending data...")));
  EXPECT_TRUE(LogText().endsWith(QStringLiteral(" ***************************\r\n")));
  EXPECT_TRUE(LogHas(QStringLiteral("*** successfull updated ***")));
  EXPECT_TRUE(LogText().startsWith(QStringLiteral("\r\n"))) << "below the initial empty line";
}

TEST_F(WindowDeviceTest, VerboseRunTracesTheSocketsInTheLog) {
  sim::DeviceSim& device = StartDevice();
  Inputs(dir_.WriteFile("image.bin", ImageBytes(100)), device.UdpPort());
  Check("cbxVerbose")->setChecked(true);
  ASSERT_EQ(ClickFlash(), TFlashResult::Updated) << LogText().toStdString();
  ASSERT_TRUE(device.WaitSessions(1, 5000));
  EXPECT_TRUE(LogHas(QStringLiteral(" RET=OK\r\n")));
}

TEST_F(WindowDeviceTest, CompressCheckBoxSendsTheImageCompressed) {
  sim::DeviceSim& device = StartDevice();
  const std::string bytes = FirmwareLikeBytes(20000);  // random bytes would go as they are
  const std::string image = dir_.WriteFile("image.bin", bytes);
  Inputs(image, device.UdpPort());
  Check("cbxCompress")->setChecked(true);
  ASSERT_EQ(ClickFlash(), TFlashResult::Updated) << LogText().toStdString();
  ASSERT_TRUE(device.WaitSessions(1, 5000));
  EXPECT_TRUE(LogHas(QString::fromStdString(" Compressed " + image + ": 20000 bytes to ")))
      << LogText().toStdString();
  EXPECT_NE(device.Sessions().front().received, bytes) << "the stream went, not the file";
}

// One way for the device to end the run at the invitation. The logged text is only searched for,
// so it may stop short, as the refusal does at "ERR", where the device's own words may follow.
struct EarlyStopRow {
  const char* name;
  sim::SimOptions::Reply reply;
  const char* reply_text;
  const char* logged;
};

TEST_F(WindowDeviceTest, RunThatStopsBeforeTheTransferLeavesTheBarWhereItWas) {
  const EarlyStopRow rows[] = {
      {"bare AUTH", sim::SimOptions::Reply::Custom, "AUTH", " Auth not supported\r\n"},
      {"password wanted", sim::SimOptions::Reply::Auth, "",
       " No password given: the device requires one\r\n"},
      {"device refuses", sim::SimOptions::Reply::Err, "Not enough space",
       " Invalid device response: ERR"},
  };
  // The bar as a previous run left it.
  sim::DeviceSim& first = StartDevice();
  const std::string image = dir_.WriteFile("image.bin", ImageBytes(3000));
  Inputs(image, first.UdpPort());
  ASSERT_EQ(ClickFlash(), TFlashResult::Updated) << LogText().toStdString();
  ASSERT_TRUE(first.WaitSessions(1, 5000));
  ASSERT_EQ(Bar()->value(), 100);

  // A device that wants a password finds a user who gives none.
  PromptAnswerer user([](QDialog* prompt) { Button(prompt, QDialogButtonBox::Cancel)->click(); });
  for (const EarlyStopRow& row : rows) {
    SCOPED_TRACE(row.name);
    sim::SimOptions o;
    o.reply = row.reply;
    o.reply_text = row.reply_text;
    Inputs(image, StartDevice(o).UdpPort());
    EXPECT_EQ(ClickFlash(), TFlashResult::Failed);
    EXPECT_TRUE(LogHas(QString::fromLatin1(row.logged))) << LogText().toStdString();
    EXPECT_EQ(Bar()->value(), 100);
  }
}

// The tests have no session bus: the desktop hears nothing of a run that ended behind another
// window, and the run ends as any other.
TEST_F(WindowDeviceTest, RunEndedUnseenWithoutASessionBusEndsAsAnyOther) {
  QWidget other;
  other.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
  QApplication::setActiveWindow(&other);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !W().isActiveWindow(); }, 5000));
  Inputs(dir_.WriteFile("image.bin", ImageBytes(3000)), StartDevice().UdpPort());
  for (int run = 0; run < 2; ++run) {
    EXPECT_EQ(ClickFlash(), TFlashResult::Updated) << LogText().toStdString();
    EXPECT_EQ(Bar()->value(), 100);
  }
  EXPECT_TRUE(prompted_.empty());
  EXPECT_FALSE(W().isActiveWindow());
}

#endif  // ZF_HAVE_DEVICE_SIM

TEST_F(WindowFlashTest, MissingImageIsLoggedAndEndsTheRunSilently) {
  // Neither empty nor full, so both a reset and a fill would be noticed.
  Bar()->setValue(37);
  // The port is just a filler: the run ends at the image check, before a device is contacted.
  Inputs(dir_.PathOf("missing.bin"), 9);
  EXPECT_EQ(ClickFlash(), TFlashResult::Failed);
  const QString text = LogText();
  EXPECT_TRUE(text.endsWith(QStringLiteral(" File does not exist\r\n"))) << text.toStdString();
  EXPECT_EQ(Bar()->value(), 37) << "a run that stops early leaves the bar alone";
  EXPECT_EQ(Edit("edPortLocal")->text(), "") << "no port is drawn before the image is checked";
}

TEST_F(WindowFlashTest, ImageThatCannotBeOpenedGoesToTheErrorPromptWithItsMessage) {
  const std::string image = dir_.WriteFile("held.bin", ImageBytes(2000));
  // Another holder of the file keeps the run from opening it for sending.
  const os::FileHandle holder = os::OpenForReading(image, os::FileShare::Readers);
  // The handle has to stay open across the click, as it is what makes the run's own open fail.
  ASSERT_NE(holder, os::kNoFile);
  Inputs(image, 9);
  EXPECT_EQ(ClickFlash(), TFlashResult::Error);
  // Released before the checks, so the file is free again whatever they find.
  os::CloseFile(holder);
  const std::string message =
      "Unable to open file \"" + image + "\": it is in use by another program";
  EXPECT_EQ(W().LastOutcome().message, message);
  // prompted_ is filled by the error sink that the fixture sets on the window, so comparing the
  // whole list also rules out a second prompt.
  EXPECT_EQ(prompted_, std::vector<std::string>{message}) << "one error prompt";
  // The heading is already in the log, which shows that the run had begun when the open failed.
  EXPECT_TRUE(LogHas(QString::fromStdString("**** Flash ESP with [" + image + "]")));
}

}  // namespace
}  // namespace zelkora::testing
