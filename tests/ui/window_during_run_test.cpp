// The window while a flash run goes on on its own thread: the window's thread keeps taking
// events, the run's lines arrive in order with the last one on screen at the end, clicks and
// keys meanwhile are dropped, and closing the window ends the run.

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <string>
#include <vector>

#include "flash_fixture.h"
#include "prompt_answerer.h"

namespace zelkora::testing {
namespace {

using DuringRunTest = WindowDeviceTest;

int RunsLogged(const QString& log) {
  return static_cast<int>(log.count(QStringLiteral("**** Flash ESP with [")));
}

TEST_F(DuringRunTest, WindowTakesEventsLinesArriveInOrderAndTheLastIsShownAtTheEnd) {
  sim::SimOptions slow;
  slow.ack_delay_ms = 5;  // a run long enough for the window's thread to be seen at work
  sim::DeviceSim& device = StartDevice(slow);
  Inputs(dir_.WriteFile("image.bin", ImageBytes(40 * 1460)), device.UdpPort());
  Check("cbxVerbose")->setChecked(true);

  int ticks_during_run = 0;
  QTimer ticker;
  ticker.setInterval(5);
  QObject::connect(&ticker, &QTimer::timeout, [&] { ticks_during_run += W().RunActive(); });
  ticker.start();
  QString log_at_end;
  bool at_bottom = false;
  QObject::connect(&W(), &TfmMainFlash::RunFinished, [&] {
    log_at_end = LogText();
    QScrollBar* scroll = Memo()->verticalScrollBar();
    at_bottom = scroll->value() == scroll->maximum();
  });

  ASSERT_EQ(ClickFlash(), TFlashResult::Updated) << LogText().toStdString();
  EXPECT_GT(ticks_during_run, 5) << "the window's thread took no events during the run";
  // Everything the run wrote is in the log when it is reported ended: nothing comes later.
  QTest::qWait(100);
  EXPECT_EQ(LogText().toStdString(), log_at_end.toStdString());
  EXPECT_TRUE(at_bottom) << "and the view shows it";

  const char* const kInOrder[] = {"**** Flash ESP with [", "Send invitation to ESP @ 127.0.0.1",
                                  "Sending data...", "*** successfull updated ***",
                                  " ***************************"};
  qsizetype from = 0;
  for (const char* piece : kInOrder) {
    const qsizetype at = log_at_end.indexOf(QString::fromLatin1(piece), from);
    ASSERT_GE(at, 0) << piece << " missing or out of order:\n" << log_at_end.toStdString();
    from = at + 1;
  }
  // Every line arrived whole, one after the other: each begins with its time stamp.
  const QStringList lines = log_at_end.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  QString previous;
  for (const QString& line : lines) {
    ASSERT_GE(line.size(), 12) << line.toStdString();
    EXPECT_GE(line.left(12), previous) << "lines out of order at " << line.toStdString();
    previous = line.left(12);
  }
  EXPECT_EQ(Bar()->value(), 100);
}

TEST_F(DuringRunTest, ClicksAndKeysDuringTheRunAreDroppedAndTakenAgainAfterIt) {
  sim::SimOptions slow;
  slow.ack_delay_ms = 200;  // three pieces: the run lasts well over half a second
  sim::DeviceSim& device = StartDevice(slow);
  Inputs(dir_.WriteFile("image.bin", ImageBytes(3 * 1460)), device.UdpPort());
  const QString image_name = Edit("edFilename")->text();
  QPushButton* flash = FlashButton();
  QLineEdit* filename = Edit("edFilename");

  QSignalSpy ended(&W(), &TfmMainFlash::RunFinished);
  QTest::mouseClick(flash, Qt::LeftButton);
  ASSERT_TRUE(W().RunActive());
  // The second click of a double click, more clicks, and keys typed into an input.
  QTest::mouseDClick(flash, Qt::LeftButton);
  QTest::mouseClick(flash, Qt::LeftButton);
  filename->setFocus();
  QTest::keyClicks(filename, QStringLiteral("xyz"));
  QTest::keyClick(filename, Qt::Key_Backspace);
  EXPECT_TRUE(flash->isEnabled()) << "Flash stays enabled";
  ASSERT_TRUE(ended.wait(30000));
  ASSERT_EQ(W().LastOutcome().result, TFlashResult::Updated) << LogText().toStdString();
  QTest::qWait(100);  // anything still on its way would arrive here

  EXPECT_EQ(RunsLogged(LogText()), 1) << LogText().toStdString();
  EXPECT_EQ(device.Sessions().size(), 1u);
  EXPECT_EQ(filename->text(), image_name);

  // Input after the run is taken as always.
  QTest::mouseClick(flash, Qt::LeftButton);
  ASSERT_TRUE(ended.wait(30000));
  EXPECT_EQ(RunsLogged(LogText()), 2) << LogText().toStdString();
  QTest::keyClick(filename, Qt::Key_End);
  QTest::keyClick(filename, Qt::Key_X);
  EXPECT_EQ(filename->text(), image_name + "x");
}

TEST_F(DuringRunTest, ClosingTheWindowCancelsTheRunAndSaysSo) {
  sim::SimOptions late;
  late.udp_port = 0;
  late.connect_delay_ms = 1000;  // the run waits for the device's connection meanwhile
  sim::DeviceSim device(late);
  device.Start();
  Check("cbxPortLocalRandom")->setChecked(false);
  Edit("edPortLocal")->setText(QString::number(UnusedPort()));
  Inputs(dir_.WriteFile("image.bin", ImageBytes(40 * 1460)), device.UdpPort());
  FlashButton()->click();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return LogText().contains("Wait for device data channel"); }, 10000));

  QElapsedTimer closing;
  closing.start();
  W().close();
  EXPECT_LT(closing.elapsed(), 3000) << "a cancel ends the run well before it would end";
  EXPECT_FALSE(W().RunActive()) << "no thread is left running";
  EXPECT_TRUE(LogText().endsWith(QStringLiteral(" Update cancelled: the window was closed\r\n")))
      << LogText().toStdString();
  const QString at_close = LogText();
  QTest::qWait(100);
  EXPECT_EQ(LogText(), at_close) << "nothing is written after the close";
}

TEST_F(DuringRunTest, ClosingTheWindowWhileThePasswordIsAskedEndsTheRun) {
  sim::SimOptions protected_device;
  protected_device.password = "s3cret";
  Inputs(dir_.WriteFile("image.bin", ImageBytes(3000)), StartDevice(protected_device).UdpPort());
  qint64 close_took = -1;
  PromptAnswerer user([&](QDialog*) {
    QElapsedTimer closing;
    closing.start();
    W().close();  // as the end of the session closes it, past the prompt
    close_took = closing.elapsed();
  });
  FlashButton()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return close_took >= 0; }, 10000)) << "no prompt came";
  EXPECT_LT(close_took, 2000) << "the run stopped waiting for the answer";
  EXPECT_FALSE(W().RunActive());
  ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }, 5000))
      << "the prompt is gone";
}

}  // namespace
}  // namespace zelkora::testing
