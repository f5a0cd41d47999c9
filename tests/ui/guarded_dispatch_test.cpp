// The guarded dispatch: a failure that leaves an event handler reaches the error report and
// the event loop goes on; the silent abort of a flash run shows nothing.

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <stdexcept>

#include "app_fixture.h"
#include "flash/exceptions.h"
#include "flash/file_platform.h"
#include "support/temp_dir.h"
#include "ui/handler_guard.h"
#include "ui/tfm_main_flash.h"
#include "window_fixture.h"

namespace zelkora::testing {
namespace {

// The click reaches the lambda through the application's event dispatch, which is what makes the
// failure end in the report and not in the test body. The second click proves that the loop and
// the button still work after the first failure.
TEST_F(ReportTest, FailureInAClickHandlerIsReportedAndTheLoopGoesOn) {
  Record(TPromptAnswer::Ok);
  QPushButton button(QStringLiteral("fail"));
  int clicks = 0;
  bool rest_ran = false;
  QObject::connect(&button, &QPushButton::clicked, [&] {
    THandlerGuard::Run([&] {
      ++clicks;
      throw std::runtime_error("Handler failed");
      // Must not be reached: a failure ends the guarded body at the throw, and only the dispatch
      // goes on.
      rest_ran = true;
    });
  });
  button.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
  QTest::mouseClick(&button, Qt::LeftButton);
  QTest::mouseClick(&button, Qt::LeftButton);

  EXPECT_EQ(clicks, 2);
  EXPECT_FALSE(rest_ran);
  ASSERT_EQ(shown_.size(), 2u);
  EXPECT_TRUE(shown_[0].text.startsWith(QStringLiteral("Handler failed.\r\n\r\n")));
  // The failure must not leave the button stuck in its pressed state.
  EXPECT_FALSE(button.isDown());
  // Nothing may stay parked after a dispatch, or an old failure could turn up in connection with a
  // later event.
  EXPECT_EQ(THandlerGuard::TakeParked(), nullptr);
}

// Here Run is called directly, with no event being dispatched, so nobody further out would pick up
// a parked failure. The exception therefore passes to the caller and no prompt is shown.
TEST_F(ReportTest, FailureOutsideAGuardedDispatchLeavesTheHandler) {
  Record(TPromptAnswer::Ok);
  EXPECT_THROW(THandlerGuard::Run([] { throw std::runtime_error("direct"); }), std::runtime_error);
  EXPECT_TRUE(shown_.empty());
}

// An event handler that no guard wraps: its failure still reaches the report.
class FailingReceiver : public QObject {
 public:
  bool event(QEvent* e) override {
    // Only the event type sent by the test fails; other events keep their normal handling.
    if (e->type() == QEvent::User) throw std::runtime_error("Unguarded");
    return QObject::event(e);
  }
};

TEST_F(ReportTest, FailureFromAnUnguardedHandlerIsReportedToo) {
  Record(TPromptAnswer::Ok);
  FailingReceiver receiver;
  QEvent event(QEvent::User);
  // sendEvent delivers before it returns, so the prompt is already recorded when the next line
  // looks for it.
  QCoreApplication::sendEvent(&receiver, &event);
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_TRUE(shown_[0].text.startsWith(QStringLiteral("Unguarded.")));
}

class WindowReportTest : public ReportTest {
 protected:
  // The base SetUp comes first because it saves the real error report that TearDown puts back.
  void SetUp() override {
    ReportTest::SetUp();
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    Find<QComboBox>(window_, "edTargetTcpIp")->setEditText(QStringLiteral("127.0.0.1"));
    Find<QLineEdit>(window_, "edTargetPort")->setText(QStringLiteral("9"));
  }
  // Runs the event loop until the run ends or 30 seconds pass. A failed ASSERT leaves only this
  // helper, and the calling test goes on.
  void ClickFlash(const std::string& image) {
    Find<QLineEdit>(window_, "edFilename")->setText(QString::fromStdString(image));
    QSignalSpy ended(&window_, &TfmMainFlash::RunFinished);
    QTest::mouseClick(Find<QPushButton>(window_, "btnFlash"), Qt::LeftButton);
    ASSERT_TRUE(ended.wait(30000));
  }
  QString Log() { return Find<TLogMemo>(window_, "mmoLog")->LogText(); }

  // Declared before the window, so it is set up before the window is built and is destroyed after
  // it.
  ConfigHome config_;
  TfmMainFlash window_;
  TempDir dir_;
};

// The file is never written, so the run stops on its own check. The log line is the whole message
// to the user, and the prompt has to stay away.
TEST_F(WindowReportTest, LoggedFailureOfAFlashRunShowsNoPrompt) {
  Record(TPromptAnswer::Ok);
  ClickFlash(dir_.PathOf("missing.bin"));
  EXPECT_TRUE(Log().endsWith(QStringLiteral(" File does not exist\r\n")));
  EXPECT_TRUE(shown_.empty());
}

TEST_F(WindowReportTest, ImageThatCannotBeOpenedIsPromptedAndOkLeavesTheWindowWorking) {
  Record(TPromptAnswer::Ok);
  const std::string image = dir_.WriteFile("held.bin", ImageBytes(3000));
  // Keeps the image open for the length of the run, sharing it with readers only, so that the
  // run's own open is refused.
  const os::FileHandle holder = os::OpenForReading(image, os::FileShare::Readers);
  ASSERT_NE(holder, os::kNoFile);
  ClickFlash(image);
  // Closed before the checks, since a failing ASSERT would return early and leave the file open
  // while dir_ is being removed.
  os::CloseFile(holder);

  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].text,
            QString::fromStdString("Unable to open file \"" + image +
                                   "\": it is in use by another program.") +
                QStringLiteral("\r\n\r\nPress OK to ignore and risk data corruption.\r\n"
                               "Press Abort to kill the program."));
  EXPECT_TRUE(Log().contains(QString::fromStdString("**** Flash ESP with [" + image + "]")));
  // After the prompt the log says that the run ended there.
  EXPECT_TRUE(
      Log().endsWith(QStringLiteral(" Update not started: the image file could not be opened\r\n")))
      << Log().toStdString();

  // A second run in the same window shows that OK left it usable. It ends with a log line only, so
  // the prompt count stays at 1.
  ClickFlash(dir_.PathOf("missing.bin"));
  EXPECT_TRUE(Log().endsWith(QStringLiteral(" File does not exist\r\n")));
  EXPECT_EQ(shown_.size(), 1u);
}

}  // namespace
}  // namespace zelkora::testing
