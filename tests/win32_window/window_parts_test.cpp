// The window's parts on their own: placement on the work area, the error report and its
// prompt text, the log view, the password memory.
#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "flash/exceptions.h"
#include "win32_window/error_report.h"
#include "win32_window/log_memo.h"
#include "win32_window/password_prompt.h"
#include "win32_window/window_placement.h"

namespace zelkora::win32 {
namespace {

struct FitCase {
  const char* name;
  RECT frame;
  RECT expected;
};

class FitToWorkAreaCases : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitToWorkAreaCases, KeepsOrMovesTheFrame) {
  const RECT work{0, 0, 1024, 738};  // a 1024 x 768 screen with its task bar
  const RECT got = FitToWorkArea(GetParam().frame, work);
  const RECT& want = GetParam().expected;
  EXPECT_TRUE(::EqualRect(&got, &want))
      << got.left << "," << got.top << " " << got.right << "," << got.bottom;
}

INSTANTIATE_TEST_SUITE_P(
    Frames, FitToWorkAreaCases,
    ::testing::Values(
        FitCase{"FitsAndStays", {100, 50, 716, 489}, {100, 50, 716, 489}},
        FitCase{"StoredPlaceOverTheRightEdge", {593, 200, 1209, 639}, {408, 200, 1024, 639}},
        FitCase{"UnderTheTaskBar", {10, 500, 626, 939}, {10, 299, 626, 738}},
        FitCase{"LeftOfAndAboveTheScreen", {-50, -20, 566, 419}, {0, 0, 616, 439}},
        FitCase{"LargerThanTheWorkArea", {593, 200, 1700, 1000}, {0, 0, 1024, 738}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ErrorPromptText, EndsTheMessageWithOneFullStop) {
  const std::string tail =
      "\r\n\r\nPress OK to ignore and risk data corruption.\r\nPress Abort to kill the program.";
  EXPECT_EQ(ErrorPromptText("Unable to open file \"a.bin\""),
            "Unable to open file \"a.bin\"." + tail);
  EXPECT_EQ(ErrorPromptText("Read error."), "Read error." + tail);
  EXPECT_EQ(ErrorPromptText(""), tail);
}

TEST(ApplicationTitle, IsTheProgramFileNameWithoutFolderAndExtension) {
  EXPECT_EQ(ApplicationTitleOf(L"C:\\Program Files\\Zelkora\\zelkora-flash.exe"), L"zelkora-flash");
  EXPECT_EQ(ApplicationTitleOf(L"C:\\tools\\renamed.flash.exe"), L"renamed.flash");
  EXPECT_EQ(ApplicationTitleOf(L"Z:/build/noext"), L"noext");
}

class ErrorReportTest : public ::testing::Test {
 protected:
  TErrorReport report_{[this](const std::string& caption, const std::string& text) {
                         shown_.push_back(caption + "|" + text);
                         if (on_prompt_) on_prompt_();
                         return answer_;
                       },
                       [this](int code) { ended_.push_back(code); }, ReportWindow()};
  template <class E>
  static std::exception_ptr Failure(const E& e) {
    return std::make_exception_ptr(e);
  }
  std::vector<std::string> shown_;
  std::vector<int> ended_;
  TPromptAnswer answer_ = TPromptAnswer::Ok;
  std::function<void()> on_prompt_;
};

TEST_F(ErrorReportTest, SilentAbortShowsNothing) {
  EXPECT_EQ(report_.Report(Failure(EAbort())), TReportResult::Silent);
  EXPECT_TRUE(shown_.empty());
  EXPECT_TRUE(ended_.empty());
}

TEST_F(ErrorReportTest, OkGoesOnAndAbortEndsWithZeroAndSilencesLaterFailures) {
  EXPECT_EQ(report_.Report(Failure(EFOpenError("Unable to open file \"x\""))),
            TReportResult::Acknowledged);
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_NE(shown_[0].find("|Unable to open file \"x\".\r\n\r\n"), std::string::npos);
  EXPECT_FALSE(report_.Reporting());

  answer_ = TPromptAnswer::Abort;
  EXPECT_EQ(report_.Report(Failure(std::runtime_error("boom"))), TReportResult::Aborted);
  EXPECT_EQ(ended_, std::vector<int>{0});
  EXPECT_TRUE(report_.Silenced());
  EXPECT_EQ(report_.Report(Failure(std::runtime_error("later"))), TReportResult::Silent);
  EXPECT_EQ(shown_.size(), 2u);
}

TEST_F(ErrorReportTest, FailureDuringAReportEndsTheProgramAtOnce) {
  THandlerFailures::Attach(&report_);
  on_prompt_ = [] {
    // A handler run by the prompt's own message loop fails.
    Guarded([] { throw std::runtime_error("second"); });
  };
  EXPECT_EQ(report_.Report(Failure(std::runtime_error("first"))), TReportResult::Acknowledged);
  THandlerFailures::Attach(nullptr);
  EXPECT_EQ(ended_, std::vector<int>{0});
  EXPECT_EQ(shown_.size(), 1u);
  EXPECT_EQ(THandlerFailures::Take(), nullptr);
}

TEST(HandlerFailures, TheFirstOfOneDispatchIsTheOneReported) {
  Guarded([] { throw std::runtime_error("first"); });
  Guarded([] { throw std::runtime_error("second"); });
  const std::exception_ptr parked = THandlerFailures::Take();
  EXPECT_EQ(FailureMessage(parked), "first");
  EXPECT_EQ(THandlerFailures::Take(), nullptr);
}

TEST(LogLineBreaks, EveryBreakShowsAsCrLf) {
  const struct {
    const wchar_t* line;
    const wchar_t* shown;
  } cases[] = {{L"abc", L"abc"},
               {L"a\nb", L"a\r\nb"},
               {L"a\r\nb", L"a\r\nb"},
               {L"a\rb\r", L"a\r\nb\r\n"},
               {L"", L""}};
  for (const auto& c : cases) {
    std::wstring out = L">";
    AppendShownLine(out, c.line);
    EXPECT_EQ(out, std::wstring(L">") + c.shown);
  }
}

// The log view over a real EDIT of this process.
class LogMemoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    edit_ = ::CreateWindowExW(0, L"EDIT", L"\r\n", ES_MULTILINE | ES_AUTOVSCROLL | WS_POPUP, 0, 0,
                              300, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(edit_, nullptr);
    ::SendMessageW(edit_, EM_SETLIMITTEXT, 0, 0);
    memo_ = TLogMemo(edit_);
  }
  void TearDown() override { ::DestroyWindow(edit_); }
  HWND edit_ = nullptr;
  TLogMemo memo_;
};

TEST_F(LogMemoTest, LinesFollowTheEmptyFirstLineAndStartANewLineAfterTypedText) {
  memo_.AppendLine("12:00:00 000 one");
  EXPECT_EQ(memo_.Text(), L"\r\n12:00:00 000 one\r\n");
  ::SendMessageW(edit_, EM_SETSEL, -1, -1);
  ::SendMessageW(edit_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L"typed"));
  memo_.AppendLine("12:00:00 001 two\nlines \xC3\xA4");
  EXPECT_EQ(memo_.Text(), L"\r\n12:00:00 000 one\r\ntyped\r\n12:00:00 001 two\r\nlines \u00E4\r\n");
  memo_.Clear();
  memo_.AppendLine("12:00:00 002 ");
  EXPECT_EQ(memo_.Text(), L"12:00:00 002 \r\n");
}

TEST_F(LogMemoTest, GrowsPastTheDefaultLimitOfAnEdit) {
  const std::string line(200, 'x');
  for (int i = 0; i < 400; ++i)
    memo_.AppendLine(line);
  EXPECT_EQ(memo_.Text().size(), 2u + 400u * 202u);
}

// The password prompt of this process, answered from a second thread as a user would.
struct PromptAnswerCase {
  const char* name;
  int button;
  const wchar_t* typed;
  std::optional<std::string> expected;
};

class PasswordPrompt : public ::testing::TestWithParam<PromptAnswerCase> {};

TEST_P(PasswordPrompt, NamesTheAddressMasksTheInputAndGivesTheAnswer) {
  std::wstring text;
  std::wstring suggested;
  LONG edit_style = 0;
  std::thread user([&] {
    HWND dialog = nullptr;
    const ULONGLONG end = ::GetTickCount64() + 60000;
    while (dialog == nullptr && ::GetTickCount64() < end) {
      ::Sleep(20);
      dialog = ::FindWindowW(L"#32770", L"Device password");
    }
    if (dialog == nullptr) return;
    wchar_t buffer[256] = {};
    ::GetDlgItemTextW(dialog, kPasswordTextId, buffer, 256);
    text = buffer;
    const HWND edit = ::GetDlgItem(dialog, kPasswordEditId);
    edit_style = ::GetWindowLongW(edit, GWL_STYLE);
    ::GetWindowTextW(edit, buffer, 256);
    suggested = buffer;
    ::SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(GetParam().typed));
    ::PostMessageW(dialog, WM_COMMAND, GetParam().button, 0);
  });
  const std::optional<std::string> answer = AskDevicePassword(nullptr, "192.168.4.1", "kept");
  user.join();
  EXPECT_EQ(text, L"The device at 192.168.4.1 asks for its password:");
  EXPECT_TRUE(edit_style & ES_PASSWORD);
  EXPECT_EQ(suggested, L"kept");
  EXPECT_EQ(answer, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, PasswordPrompt,
    ::testing::Values(PromptAnswerCase{"Ok", IDOK, L"s3cr\u00E4t", "s3cr\xC3\xA4t"},
                      PromptAnswerCase{"OkWithNothingTyped", IDOK, L"", ""},
                      PromptAnswerCase{"Cancel", IDCANCEL, L"typed", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PasswordMemory, KeepsTheLastPasswordPerAddress) {
  TPasswordMemory memory;
  EXPECT_EQ(memory.Last("10.0.0.1"), "");
  memory.Keep("10.0.0.1", "first");
  memory.Keep("10.0.0.2", "other");
  memory.Keep("10.0.0.1", "second");
  EXPECT_EQ(memory.Last("10.0.0.1"), "second");
  EXPECT_EQ(memory.Last("10.0.0.2"), "other");
}

}  // namespace
}  // namespace zelkora::win32
