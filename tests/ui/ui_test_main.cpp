// The window's tests run inside the program's own application object, on the offscreen
// platform when there is no display, with a settings folder of their own.

#include <gtest/gtest.h>

#include "toolkit_warm_up.h"
#include "ui/application.h"
#include "window_fixture.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const zelkora::testing::ConfigHome config;
  zelkora::TApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  // A child process that starts afresh: the toolkit's own threads make a plain fork unsafe.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  zelkora::testing::WarmUpToolkit();
  return RUN_ALL_TESTS();
}
