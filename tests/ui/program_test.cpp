// Start-up and the end of the program: the window comes up from its stored layout, closing it
// ends with 0, and a start-up failure ends with 217 after OK or with 0 after Abort.

#include <sys/wait.h>

#include <QApplication>
#include <QIcon>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "support/temp_dir.h"

#include "app_fixture.h"
#include "flash/exceptions.h"
#include "ui/program.h"
#include "ui/tfm_main_flash.h"

namespace zelkora::testing {
namespace {

// Runs RunProgram inside the test process with start-up and clean-up steps that only count their
// calls, and checks its return value, the prompts shown and whether a window is left. Setting
// startup_failure_ before the run makes the start-up step throw. The last test needs none of this:
// it launches the built program through a shell and judges it by exit status and stderr.
class ProgramTest : public ReportTest {
 protected:
  // The steps hold this and read startup_failure_ only when they run, so they must not outlive the
  // fixture. A failing start-up is still counted, because the counter goes up before the throw.
  TProgramSteps CountingSteps() {
    return {[this] {
              ++startups_;
              if (startup_failure_) throw ESocketStartup(startup_failure_);
            },
            [this] { ++cleanups_; }};
  }

  // RunProgram hands out no window pointer, so the window is searched for by type; null means none
  // exists at the moment.
  static TfmMainFlash* MainWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* window = qobject_cast<TfmMainFlash*>(w)) return window;
    return nullptr;
  }

  int startups_ = 0;
  int cleanups_ = 0;
  const char* startup_failure_ = nullptr;
};

TEST_F(ProgramTest, StartShowsTheMainWindowAndClosingItEndsWithZero) {
  Record(TPromptAnswer::Ok);
  bool seen = false;
  // Queued before RunProgram, which blocks until the window closes: the timer fires only when
  // events are processed, and by then the window has to be up.
  QTimer::singleShot(0, [&] {
    TfmMainFlash* window = MainWindow();
    ASSERT_NE(window, nullptr);
    seen = true;
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Zelkora ESP8266 Flash");
    EXPECT_EQ(startups_, 1) << "the socket layer is started before the window";
    window->close();
  });
  EXPECT_EQ(RunProgram(App(), CountingSteps()), 0);
  // The ASSERT in the lambda leaves just the lambda, so this flag proves that the checks on the
  // window were reached.
  EXPECT_TRUE(seen);
  EXPECT_EQ(cleanups_, 1);
  EXPECT_EQ(MainWindow(), nullptr) << "the window is released at the end";
  EXPECT_TRUE(shown_.empty());

  const QList<QSize> sizes = QApplication::windowIcon().availableSizes();
  for (int side : {16, 32, 48, 64, 128, 256}) {
    EXPECT_TRUE(sizes.contains(QSize(side, side))) << side;
  }
}

TEST_F(ProgramTest, StartupFailureAcknowledgedWithOkEndsWith217) {
  Record(TPromptAnswer::Ok);
  startup_failure_ = "The socket library could not be loaded";
  EXPECT_EQ(RunProgram(App(), CountingSteps()), 217);
  ASSERT_EQ(shown_.size(), 1u);
  // The message is given without a full stop; the prompt adds one and a blank line. What follows
  // is left open.
  EXPECT_TRUE(
      shown_[0].text.startsWith(QStringLiteral("The socket library could not be loaded.\r\n\r\n")));
  EXPECT_EQ(cleanups_, 0) << "a socket layer that did not start is not cleaned up";
  EXPECT_EQ(MainWindow(), nullptr);
}

TEST_F(ProgramTest, StartupFailureWithAbortEndsWithZero) {
  // The statement runs in a child process and has to end it; returning from RunProgram would fail
  // the test. Counters changed there never reach this process, so the exit code is what gets
  // checked.
  EXPECT_EXIT(
      {
        Record(TPromptAnswer::Abort, /*real_end=*/true);
        startup_failure_ = "The socket library could not be loaded";
        RunProgram(App(), CountingSteps());
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(ProgramWithoutDisplay, EndsAsAStartupFailureWithOneLine) {
  TempDir dir;
  const std::string err = dir.PathOf("stderr.txt");
  // The platform is named here because the child would otherwise inherit the one the test's main
  // put into the environment. Without both display variables xcb has nothing to connect to.
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb '" +
                              std::string(ZF_FLASH_PROGRAM) + "' 2>'" + err + "'";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status)) << "the toolkit must not abort the process";
  EXPECT_EQ(WEXITSTATUS(status), 217);
  std::ifstream in(err);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("zelkora-flash: "), std::string::npos) << text.str();
}

}  // namespace
}  // namespace zelkora::testing
