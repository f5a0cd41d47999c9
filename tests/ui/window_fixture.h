#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <memory>

#include "ui/tfm_main_flash.h"

namespace zelkora::testing {

// One main window, shown and active, for each test.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_unique<TfmMainFlash>();
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    QApplication::setActiveWindow(window_.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  }
  void TearDown() override { window_.reset(); }

  TfmMainFlash& W() { return *window_; }
  QString LogText() { return window_->mmoLog->LogText(); }

  std::unique_ptr<TfmMainFlash> window_;
};

}  // namespace zelkora::testing
