// The window while a flash run holds the thread: the log and the bar show each change at
// once, and clicks and keys that came meanwhile are dropped when the run ends.

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "flash_fixture.h"

namespace zelkora::testing {
namespace {

// A window that lets the test look on after each thing a run writes into it.
class WatchedWindow : public TfmMainFlash {
 public:
  std::function<void(std::string_view line)> after_line;
  std::function<void(int position)> after_progress;

  void AppendLogLine(std::string_view line) override {
    TfmMainFlash::AppendLogLine(line);
    if (after_line) after_line(line);
  }
  void SetProgressPosition(int position) override {
    TfmMainFlash::SetProgressPosition(position);
    if (after_progress) after_progress(position);
  }
};

// What the screen shows of a control now: the window as painted so far, not as it would be
// painted next.
QImage OnScreen(QWidget* control) {
  QWidget* window = control->window();
  const QPoint at = control->mapTo(window, QPoint(0, 0));
  return window->screen()
      ->grabWindow(window->winId(), at.x(), at.y(), control->width(), control->height())
      .toImage();
}

class DuringRunTest : public WindowDeviceTest {
 protected:
  void SetUp() override {
    WindowDeviceTest::SetUp();
    auto watched = std::make_unique<WatchedWindow>();
    watched_ = watched.get();
    Open(std::move(watched));
  }

  int RunsLogged() {
    return static_cast<int>(LogText().count(QStringLiteral("**** Flash ESP with [")));
  }

  WatchedWindow* watched_ = nullptr;
};

TEST_F(DuringRunTest, EachLogLineAndEachStepOfTheBarShowAtOnce) {
  sim::DeviceSim& device = StartDevice();
  Inputs(dir_.WriteFile("image.bin", ImageBytes(40 * 1460)), device.UdpPort());
  Bar()->setValue(100);  // as a previous run left it

  QImage memo_before = OnScreen(Memo());
  std::vector<std::string> lines_not_shown;
  int lines = 0;
  watched_->after_line = [&](std::string_view line) {
    ++lines;
    const QImage now = OnScreen(Memo());
    if (now == memo_before) lines_not_shown.emplace_back(line);
    memo_before = now;
  };
  std::vector<QImage> bar_shown;
  watched_->after_progress = [&](int) {
    const QImage now = OnScreen(Bar());
    if (bar_shown.empty() || bar_shown.back() != now) bar_shown.push_back(now);
  };

  ASSERT_NO_THROW(ClickFlash()) << LogText().toStdString();
  ASSERT_TRUE(device.WaitSessions(1, 5000));

  EXPECT_GT(lines, 5);
  EXPECT_TRUE(lines_not_shown.empty()) << "first line not shown: " << lines_not_shown.front();
  // 40 pieces of 2.5 % each on a bar some 600 pixels wide: every step shows.
  EXPECT_GE(bar_shown.size(), 40u) << "the bar moved while the run went on";
}

TEST_F(DuringRunTest, ClicksAndKeysThatCameDuringTheRunAreDroppedWhenItEnds) {
  sim::DeviceSim& device = StartDevice();
  Inputs(dir_.WriteFile("image.bin", ImageBytes(3 * 1460)), device.UdpPort());
  const QString image_name = Edit("edFilename")->text();

  QPushButton* flash = FlashButton();
  QLineEdit* filename = Edit("edFilename");
  bool queued = false;
  watched_->after_line = [&](std::string_view line) {
    if (queued || line.find("Sending data...") == std::string_view::npos) return;
    queued = true;
    // The second click of a double click, and keys, waiting for the thread.
    const QPointF centre = QPointF(flash->rect().center());
    const QPointF global = QPointF(flash->mapToGlobal(flash->rect().center()));
    for (QEvent::Type type :
         {QEvent::MouseButtonPress, QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
      const Qt::MouseButtons held =
          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
      QCoreApplication::postEvent(
          flash, new QMouseEvent(type, centre, global, Qt::LeftButton, held, Qt::NoModifier));
    }
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
      QCoreApplication::postEvent(
          filename, new QKeyEvent(type, Qt::Key_X, Qt::NoModifier, QStringLiteral("x")));
    }
  };

  ASSERT_NO_THROW(ClickFlash()) << LogText().toStdString();
  ASSERT_TRUE(queued);
  watched_->after_line = nullptr;
  QTest::qWait(300);  // what was still waiting would be delivered here

  EXPECT_EQ(RunsLogged(), 1) << LogText().toStdString();
  EXPECT_EQ(device.Sessions().size(), 1u);
  EXPECT_EQ(filename->text().toStdString(), image_name.toStdString());

  // Input after the run is taken as always.
  QTest::mouseClick(flash, Qt::LeftButton);
  EXPECT_EQ(RunsLogged(), 2) << LogText().toStdString();
  QTest::keyClick(filename, Qt::Key_End);
  QTest::keyClick(filename, Qt::Key_X);
  EXPECT_EQ(filename->text().toStdString(), image_name.toStdString() + "x");
}

}  // namespace
}  // namespace zelkora::testing
