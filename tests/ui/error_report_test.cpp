// The error report: which failures reach the prompt, what it says, and what OK, Abort and a
// failure during a report lead to.

#include <QWidget>
#include <stdexcept>

#include "app_fixture.h"
#include "flash/exceptions.h"

namespace zelkora::testing {
namespace {

// Carries a message of its own, so a report that recognised only the exact base type would show it
// in a prompt.
class EAbortKind : public EAbort {
 public:
  EAbortKind() : EAbort("stopped by a derived class") {}
};

struct FailureRow {
  // The failures are held as exception_ptr, so one table can mix exception classes with a thrown
  // int. first_line is used only where prompted is true.
  const char* name;
  std::exception_ptr failure;
  bool prompted;
  const char* first_line;
};

// Silence depends on the type, not on the text: EAbort and its descendants show nothing, while an
// EInOutError with an empty message still prompts. A value that is no std::exception, here 42, has
// no message to read and gets "Unknown exception."
TEST_F(ReportTest, SilentAbortShowsNothingEveryOtherFailureShowsItsMessage) {
  const FailureRow rows[] = {
      {"silent abort", std::make_exception_ptr(EAbort()), false, ""},
      {"derived from the silent abort", std::make_exception_ptr(EAbortKind()), false, ""},
      {"image not opened", std::make_exception_ptr(EFOpenError("Unable to open file \"a.bin\"")),
       true, "Unable to open file \"a.bin\"."},
      {"read error", std::make_exception_ptr(EInOutError("Read error")), true, "Read error."},
      {"empty message", std::make_exception_ptr(EInOutError("")), true, ""},
      {"standard exception", std::make_exception_ptr(std::runtime_error("Out of range.")), true,
       "Out of range."},
      {"not an exception class", std::make_exception_ptr(42), true, "Unknown exception."},
  };
  Record(TPromptAnswer::Ok);
  for (const FailureRow& row : rows) {
    SCOPED_TRACE(row.name);
    // The recorder appends, so without this the count would include the prompts of earlier rows.
    shown_.clear();
    const TReportResult result = App().ErrorReport().Report(row.failure);
    EXPECT_EQ(result, row.prompted ? TReportResult::Acknowledged : TReportResult::Silent);
    // Must be an ASSERT: shown_[0] below would be out of range if no prompt came.
    ASSERT_EQ(shown_.size(), row.prompted ? 1u : 0u);
    if (row.prompted) {
      EXPECT_EQ(shown_[0].caption, "ui_tests");
      EXPECT_EQ(shown_[0].text.split(QStringLiteral("\r\n")).front(),
                QString::fromUtf8(row.first_line));
    }
    // The report has to leave its busy state after silent failures too, or the next row would
    // count as a failure during a report.
    EXPECT_FALSE(App().ErrorReport().Reporting());
  }
  EXPECT_TRUE(ended_.empty());
}

// The second pass matters: OK must neither silence the report nor leave it marked as busy.
TEST_F(ReportTest, OkGoesOnAndTheNextFailureIsShownAgain) {
  Record(TPromptAnswer::Ok);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(App().ErrorReport().Report(std::make_exception_ptr(std::runtime_error("x"))),
              TReportResult::Acknowledged);
  }
  EXPECT_EQ(shown_.size(), 2u);
  EXPECT_TRUE(ended_.empty());
  EXPECT_FALSE(App().ErrorReport().Silenced());
}

// The recorded end returns instead of ending the process, which lets the test go on and see that a
// second failure gives Silent, with no new prompt and no second end.
TEST_F(ReportTest, AbortEndsWithZeroAndSilencesEveryLaterPrompt) {
  Record(TPromptAnswer::Abort);
  EXPECT_EQ(App().ErrorReport().Report(std::make_exception_ptr(std::runtime_error("x"))),
            TReportResult::Aborted);
  EXPECT_EQ(ended_, std::vector<int>{0});
  EXPECT_TRUE(App().ErrorReport().Silenced());

  EXPECT_EQ(App().ErrorReport().Report(std::make_exception_ptr(std::runtime_error("y"))),
            TReportResult::Silent);
  EXPECT_EQ(shown_.size(), 1u);
  EXPECT_EQ(ended_.size(), 1u);
}

// The second failure is reported from inside the first one's prompt. The answer is Ok, so the
// single end code 0 can only come from the nested report.
TEST_F(ReportTest, FailureDuringAReportEndsWithZeroWithoutASecondPrompt) {
  Record(TPromptAnswer::Ok);
  TReportResult inner = TReportResult::Silent;
  during_prompt_ = [&] {
    during_prompt_ = nullptr;
    inner = App().ErrorReport().Report(std::make_exception_ptr(std::runtime_error("second")));
  };
  App().ErrorReport().Report(std::make_exception_ptr(std::runtime_error("first")));
  EXPECT_EQ(inner, TReportResult::Reentered);
  EXPECT_EQ(ended_, std::vector<int>{0});
  EXPECT_EQ(shown_.size(), 1u);
}

// An EAbort is used on purpose: the capture must be released even when no prompt appears, or the
// grabber would go on taking the mouse input.
TEST_F(ReportTest, ReportReleasesTheMouseCapture) {
  QWidget grabber;
  grabber.show();
  grabber.grabMouse();
  ASSERT_EQ(QWidget::mouseGrabber(), &grabber);
  Record(TPromptAnswer::Ok);
  App().ErrorReport().Report(std::make_exception_ptr(EAbort()));
  EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
}

// The real end, in a child process: Abort and a failure during a report end the process at
// once (the statement never returns) with exit code 0, after the release of what start-up
// registered.
TEST_F(ReportTest, AbortEndsTheProcessWithExitCodeZero) {
  // The statement runs in a child process, so neither the real end nor the release hook touches
  // this one. "released" is matched against the child's stderr and proves that the hook ran before
  // the exit.
  EXPECT_EXIT(
      {
        App().SetReleaseAtEnd([] { std::fputs("released\n", stderr); });
        Record(TPromptAnswer::Abort, /*real_end=*/true);
        App().ErrorReport().Report(std::make_exception_ptr(std::runtime_error("x")));
      },
      ::testing::ExitedWithCode(0), "released");
}

TEST_F(ReportTest, FailureDuringAReportEndsTheProcessWithExitCodeZero) {
  // Ok alone would let the child go on, so an exit here has to come from the nested failure. The
  // empty pattern accepts whatever is on stderr.
  EXPECT_EXIT(
      {
        Record(TPromptAnswer::Ok, /*real_end=*/true);
        during_prompt_ = [] {
          App().ErrorReport().Report(std::make_exception_ptr(std::runtime_error("second")));
        };
        App().ErrorReport().Report(std::make_exception_ptr(std::runtime_error("first")));
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zelkora::testing
