// The frame's tests run inside the program's own application object, on the offscreen
// platform when there is no display.

#include <gtest/gtest.h>

#include "app/application.h"
#include "toolkit_warm_up.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  zelkora::TApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  // A child process that starts afresh: the toolkit's own threads make a plain fork unsafe.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  zelkora::testing::WarmUpToolkit();
  return RUN_ALL_TESTS();
}
