// The error report with a recording window: which failures reach the prompt, under which
// caption and with which text, and which of them end the program.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "flash/exceptions.h"
#include "frontend/error_report.h"

namespace zelkora {
namespace {

class EAbortKind : public EAbort {
 public:
  EAbortKind() : EAbort("stopped by a derived class") {}
};

struct Recorded {
  std::vector<std::string> shown;  // caption | first line
  std::vector<int> ended;
  int releases = 0;
};

TErrorReport RecordingReport(Recorded& seen, TPromptAnswer answer) {
  return TErrorReport(
      [&seen, answer](const std::string& caption, const std::string& text) {
        seen.shown.push_back(caption + "|" + text.substr(0, text.find("\r\n")));
        return answer;
      },
      [&seen](int code) { seen.ended.push_back(code); },
      {[] { return std::string("zelkora-flash"); }, [&seen] { ++seen.releases; }});
}

struct ReportCase {
  const char* name;
  std::exception_ptr failure;
  TPromptAnswer answer;
  TReportResult result;
  std::vector<std::string> shown;
  std::vector<int> ended;
};

TEST(ErrorReport, EachFailureGetsItsPromptOrNone) {
  const ReportCase cases[] = {
      {"silent abort",
       std::make_exception_ptr(EAbort()),
       TPromptAnswer::Abort,
       TReportResult::Silent,
       {},
       {}},
      {"derived from the silent abort",
       std::make_exception_ptr(EAbortKind()),
       TPromptAnswer::Abort,
       TReportResult::Silent,
       {},
       {}},
      {"engine failure, OK",
       std::make_exception_ptr(EFOpenError("Unable to open file \"a.bin\"")),
       TPromptAnswer::Ok,
       TReportResult::Acknowledged,
       {"zelkora-flash|Unable to open file \"a.bin\"."},
       {}},
      {"ends in a non-ASCII letter",
       std::make_exception_ptr(EInOutError("Virhe: tiedosto \xc3\xa4")),
       TPromptAnswer::Ok,
       TReportResult::Acknowledged,
       {"zelkora-flash|Virhe: tiedosto \xc3\xa4."},
       {}},
      {"has its full stop",
       std::make_exception_ptr(std::runtime_error("Out of range.")),
       TPromptAnswer::Ok,
       TReportResult::Acknowledged,
       {"zelkora-flash|Out of range."},
       {}},
      {"empty message",
       std::make_exception_ptr(EInOutError("")),
       TPromptAnswer::Ok,
       TReportResult::Acknowledged,
       {"zelkora-flash|"},
       {}},
      {"not an exception class",
       std::make_exception_ptr(42),
       TPromptAnswer::Ok,
       TReportResult::Acknowledged,
       {"zelkora-flash|Unknown exception."},
       {}},
      {"Abort",
       std::make_exception_ptr(std::runtime_error("boom")),
       TPromptAnswer::Abort,
       TReportResult::Aborted,
       {"zelkora-flash|boom."},
       {0}},
  };
  for (const ReportCase& c : cases) {
    SCOPED_TRACE(c.name);
    Recorded seen;
    TErrorReport report = RecordingReport(seen, c.answer);
    EXPECT_EQ(report.Report(c.failure), c.result);
    EXPECT_EQ(seen.shown, c.shown);
    EXPECT_EQ(seen.ended, c.ended);
    EXPECT_EQ(seen.releases, 1) << "the mouse is let go of before anything else";
    EXPECT_FALSE(report.Reporting());
    EXPECT_EQ(report.Silenced(), c.result == TReportResult::Aborted);
  }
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
