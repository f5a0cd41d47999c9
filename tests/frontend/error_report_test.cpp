// The error report with a recording window: its case table (error_report_cases.h, which the
// windows' own tests run against their adapters), the silence after Abort and a failure
// during a report.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "error_report_cases.h"
#include "flash/exceptions.h"
#include "frontend/error_report.h"

namespace zelkora {
namespace {

// Feeds failures to an error report whose prompt and program end are replaced by callbacks that
// write into local records. The shared case table covers single failures, while the tests here
// cover what depends on earlier or running reports: silence after Abort, and a report made from
// inside the prompt.
struct Recorded {
  std::vector<std::string> shown;  // caption | first line
  std::vector<int> ended;
};

// The callbacks hold a reference to seen, so it has to outlive the returned report; the answer is
// copied.
TErrorReport RecordingReport(Recorded& seen, TPromptAnswer answer) {
  return TErrorReport(
      [&seen, answer](const std::string& caption, const std::string& text) {
        seen.shown.push_back(caption + "|" + text.substr(0, text.find("\r\n")));
        return answer;
      },
      [&seen](int code) { seen.ended.push_back(code); });
}

TEST(ErrorReport, EachFailureGetsItsPromptOrNone) {
  // The null second member means there is no mouse grab to release; CheckReportCases tests for
  // that before calling it.
  testing::CheckReportCases({[] { return std::string("zelkora-flash"); }, nullptr},
                            "zelkora-flash");
}

TEST(ErrorReport, AfterAbortAndDuringAReportNothingMoreIsAsked) {
  Recorded seen;
  TErrorReport report = RecordingReport(seen, TPromptAnswer::Abort);
  report.Report(std::make_exception_ptr(std::runtime_error("first")));
  EXPECT_EQ(report.Report(std::make_exception_ptr(std::runtime_error("later"))),
            TReportResult::Silent);
  EXPECT_EQ(seen.shown.size(), 1u);
  EXPECT_EQ(seen.ended, std::vector<int>{0});

  Recorded inner_seen;
  TReportResult inner = TReportResult::Silent;
  // The prompt needs the report it belongs to, so it goes through this pointer, which must be set
  // before the first Report call.
  TErrorReport* outer = nullptr;
  TErrorReport reentered(
      [&](const std::string&, const std::string&) {
        inner = outer->Report(std::make_exception_ptr(std::runtime_error("second")));
        return TPromptAnswer::Ok;
      },
      [&](int code) { inner_seen.ended.push_back(code); });
  outer = &reentered;
  EXPECT_EQ(reentered.Report(std::make_exception_ptr(std::runtime_error("first"))),
            TReportResult::Acknowledged);
  EXPECT_EQ(inner, TReportResult::Reentered);
  // The outer prompt is answered Ok, which ends nothing, so this 0 comes from the inner failure.
  EXPECT_EQ(inner_seen.ended, std::vector<int>{0});
}

TEST(ErrorReport, AWindowWithoutTitleOrGrabGetsAnEmptyCaption) {
  std::vector<std::string> captions;
  TErrorReport report(
      [&](const std::string& caption, const std::string&) {
        captions.push_back(caption);
        return TPromptAnswer::Ok;
      },
      [](int) {});
  EXPECT_EQ(report.Report(std::make_exception_ptr(std::runtime_error("x"))),
            TReportResult::Acknowledged);
  EXPECT_EQ(captions, std::vector<std::string>{""});
}

}  // namespace
}  // namespace zelkora
