#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "ui/log_memo.h"
#include "ui/tfm_main_flash.h"

namespace zelkora::testing {

// A control of the window by its object name; a missing one fails the test.
template <class Control>
Control* Find(const QWidget& window, const char* name) {
  auto* control = window.findChild<Control*>(QString::fromLatin1(name));
  if (control == nullptr) throw std::runtime_error(std::string("no control ") + name);
  return control;
}

// The label that labels the control.
inline QLabel* LabelOf(const QWidget& window, const char* control_name) {
  const QWidget* control = Find<QWidget>(window, control_name);
  for (QLabel* label : window.findChildren<QLabel*>())
    if (label->buddy() == control) return label;
  throw std::runtime_error(std::string("no label of ") + control_name);
}

// Kept inputs go to a folder of the test's own for as long as it lives, so that no test sees
// another's or the developer's own.
class ConfigHome {
 public:
  ConfigHome()
      : saved_(qgetenv("XDG_CONFIG_HOME")), had_(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")) {
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir_.Path().string()));
  }
  ~ConfigHome() {
    if (had_) {
      qputenv("XDG_CONFIG_HOME", saved_);
    } else {
      qunsetenv("XDG_CONFIG_HOME");
    }
  }
  const TempDir& Dir() const { return dir_; }

 private:
  TempDir dir_;
  QByteArray saved_;
  bool had_;
};

// One main window, shown and active, for each test.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override { Open(std::make_unique<TfmMainFlash>()); }
  void TearDown() override { window_.reset(); }

  void Open(std::unique_ptr<TfmMainFlash> window) {
    window_ = std::move(window);
    // Messages for the error prompt are kept for the test to look at.
    window_->SetErrorSink([this](const std::string& message) { prompted_.push_back(message); });
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    QApplication::setActiveWindow(window_.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  }

  TfmMainFlash& W() { return *window_; }
  template <class Control = QWidget>
  Control* Find(const char* name) {
    return testing::Find<Control>(*window_, name);
  }
  QLineEdit* Edit(const char* name) { return Find<QLineEdit>(name); }
  QComboBox* AddressField() { return Find<QComboBox>("edTargetTcpIp"); }
  QCheckBox* Check(const char* name) { return Find<QCheckBox>(name); }
  QPushButton* FlashButton() { return Find<QPushButton>("btnFlash"); }
  QProgressBar* Bar() { return Find<QProgressBar>("pbr"); }
  TLogMemo* Memo() { return Find<TLogMemo>("mmoLog"); }
  QAction* Action(const char* name) { return Find<QAction>(name); }
  QLabel* LabelOf(const char* control_name) { return testing::LabelOf(*window_, control_name); }
  QString LogText() { return Memo()->LogText(); }

  ConfigHome config_;  // first: the window reads it when it opens
  std::unique_ptr<TfmMainFlash> window_;
  std::vector<std::string> prompted_;
};

}  // namespace zelkora::testing
