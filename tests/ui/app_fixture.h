#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <vector>

#include "ui/application.h"

namespace zelkora::testing {

inline TApplication& App() {
  return *static_cast<TApplication*>(QCoreApplication::instance());
}

// Puts a recording prompt (and, unless told otherwise, a recording end) into the application's
// error report for one test, and the real ones back afterwards.
class ReportTest : public ::testing::Test {
 protected:
  struct Shown {
    QString caption;
    QString text;
  };

  void SetUp() override { saved_ = App().ErrorReport(); }
  void TearDown() override { App().ErrorReport() = saved_; }

  void Record(TPromptAnswer answer, bool real_end = false) {
    answer_ = answer;
    TEndProgram end = [this](int code) { ended_.push_back(code); };
    if (real_end) end = [](int code) { App().EndNow(code); };
    App().ErrorReport() = TErrorReport(
        [this](const std::string& caption, const std::string& text) {
          shown_.push_back({QString::fromStdString(caption), QString::fromStdString(text)});
          if (during_prompt_) during_prompt_();
          return answer_;
        },
        end, ReportWindow());
  }

  std::vector<Shown> shown_;
  std::vector<int> ended_;
  TPromptAnswer answer_ = TPromptAnswer::Ok;
  std::function<void()> during_prompt_;

 private:
  TErrorReport saved_{nullptr, nullptr};
};

}  // namespace zelkora::testing
