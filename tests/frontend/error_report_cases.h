#pragma once

// The error report's case table, run against each window's adapter: which failures reach the
// prompt, with which caption and first line, and which of them end the program.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "flash/exceptions.h"
#include "frontend/error_report.h"

namespace zelkora::testing {

class EAbortKind : public EAbort {
 public:
  EAbortKind() : EAbort("stopped by a derived class") {}
};

struct ReportCase {
  const char* name;
  std::exception_ptr failure;
  TPromptAnswer answer;
  TReportResult result;
  std::vector<std::string> first_lines;  // of the prompts shown, the caption before them
  std::vector<int> ended;
};

inline std::vector<ReportCase> ReportCases() {
  return {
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
       {"Unable to open file \"a.bin\"."},
       {}},
      {"ends in a non-ASCII letter",
       std::make_exception_ptr(EInOutError("Virhe: tiedosto \xc3\xa4")),
       TPromptAnswer::Ok,
       TReportResult::Acknowledged,
       {"Virhe: tiedosto \xc3\xa4."},
       {}},
      {"has its full stop",
       std::make_exception_ptr(std::runtime_error("Out of range.")),
       TPromptAnswer::Ok,
       TReportResult::Acknowledged,
       {"Out of range."},
       {}},
      {"empty message",
       std::make_exception_ptr(EInOutError("")),
       TPromptAnswer::Ok,
       TReportResult::Acknowledged,
       {""},
       {}},
      {"not an exception class",
       std::make_exception_ptr(42),
       TPromptAnswer::Ok,
       TReportResult::Acknowledged,
       {"Unknown exception."},
       {}},
      {"Abort",
       std::make_exception_ptr(std::runtime_error("boom")),
       TPromptAnswer::Abort,
       TReportResult::Aborted,
       {"boom."},
       {0}},
  };
}

// Runs every case through a report over the window adapter, with a recording prompt in place
// of the real one; the caption is the adapter's title.
inline void CheckReportCases(const TReportWindow& adapter, const std::string& caption) {
  for (const ReportCase& c : ReportCases()) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> shown;
    std::vector<int> ended;
    int releases = 0;
    TReportWindow window = adapter;
    window.release_mouse = [&] {
      ++releases;
      if (adapter.release_mouse) adapter.release_mouse();
    };
    TErrorReport report(
        [&, answer = c.answer](const std::string& got_caption, const std::string& text) {
          shown.push_back(got_caption + "|" + text.substr(0, text.find("\r\n")));
          return answer;
        },
        [&](int code) { ended.push_back(code); }, window);
    EXPECT_EQ(report.Report(c.failure), c.result);
    std::vector<std::string> expected;
    for (const std::string& line : c.first_lines)
      expected.push_back(caption + "|" + line);
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(ended, c.ended);
    EXPECT_EQ(releases, 1) << "the mouse is let go of before anything else";
    EXPECT_FALSE(report.Reporting());
    EXPECT_EQ(report.Silenced(), c.result == TReportResult::Aborted);
  }
}

}  // namespace zelkora::testing
