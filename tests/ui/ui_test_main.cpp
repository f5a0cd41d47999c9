// The window's tests need the toolkit's application object; without a display they run on the
// offscreen platform.

#include <gtest/gtest.h>

#include <QApplication>

#include "toolkit_warm_up.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  zelkora::testing::WarmUpToolkit();
  return RUN_ALL_TESTS();
}
