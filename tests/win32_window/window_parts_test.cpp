// The window's parts on their own: the error report and its prompt text, the log view and its
// font, the password prompt.
#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "error_report_cases.h"
#include "flash/exceptions.h"
#include "net/utf16_win32.h"
#include "win32_window/error_report.h"
#include "win32_window/log_font.h"
#include "win32_window/log_memo.h"
#include "win32_window/password_prompt.h"

namespace zelkora::win32 {
namespace {

// The stop is added only when missing: "Read error." goes out unchanged, while the file message,
// which ends in a quote, gains one. An empty message gains none, so the prompt is then the tail
// alone.
TEST(ErrorPromptText, EndsTheMessageWithOneFullStop) {
  const std::string tail =
      "\r\n\r\nPress OK to ignore and risk data corruption.\r\nPress Abort to kill the program.";
  EXPECT_EQ(ErrorPromptText("Unable to open file \"a.bin\""),
            "Unable to open file \"a.bin\"." + tail);
  EXPECT_EQ(ErrorPromptText("Read error."), "Read error." + tail);
  EXPECT_EQ(ErrorPromptText(""), tail);
}

// Only the last dot starts the extension, so "renamed.flash.exe" gives "renamed.flash". A forward
// slash ends the folder part as a backslash does, and a name without a dot stays whole.
TEST(ApplicationTitle, IsTheProgramFileNameWithoutFolderAndExtension) {
  EXPECT_EQ(ApplicationTitleOf(L"C:\\Program Files\\Zelkora\\zelkora-flash.exe"), L"zelkora-flash");
  EXPECT_EQ(ApplicationTitleOf(L"C:\\tools\\renamed.flash.exe"), L"renamed.flash");
  EXPECT_EQ(ApplicationTitleOf(L"Z:/build/noext"), L"noext");
}

// The shared case table over this window's adapter: its caption is the program file's name.
TEST(ErrorReport, EachFailureGetsItsPromptOrNoneOverTheWin32Adapter) {
  zelkora::testing::CheckReportCases(ReportWindow(), Utf8(ApplicationTitle()));
}

class ErrorReportTest : public ::testing::Test {
 protected:
  // Both callbacks only record, so a report that ends the program returns here and its result can
  // be checked. They use members declared further down, which are constructed after this one:
  // neither may run before the fixture is complete.
  TErrorReport report_{[this](const std::string& caption, const std::string& text) {
                         shown_.push_back(caption + "|" + text);
                         if (on_prompt_) on_prompt_();
                         return answer_;
                       },
                       [this](int code) { ended_.push_back(code); }, ReportWindow()};
  // Copies the exception by its static type E, so pass the concrete type: a reference to a base
  // class would lose the derived part.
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
  // The bar is the separator put in by the prompt callback, so this match also proves that the
  // text starts with the message.
  EXPECT_NE(shown_[0].find("|Unable to open file \"x\".\r\n\r\n"), std::string::npos);
  EXPECT_FALSE(report_.Reporting());

  answer_ = TPromptAnswer::Abort;
  EXPECT_EQ(report_.Report(Failure(std::runtime_error("boom"))), TReportResult::Aborted);
  EXPECT_EQ(ended_, std::vector<int>{0});
  EXPECT_TRUE(report_.Silenced());
  EXPECT_EQ(report_.Report(Failure(std::runtime_error("later"))), TReportResult::Silent);
  // Still two prompts after three failures: the one after Abort was not shown.
  EXPECT_EQ(shown_.size(), 2u);
}

// The second failure is thrown while the first prompt is still open. Guarded hands it to the
// attached report, which ends with code 0 and opens no second prompt. As the end callback returns
// here, the outer Report still finishes as Acknowledged.
TEST_F(ErrorReportTest, FailureDuringAReportEndsTheProgramAtOnce) {
  THandlerFailures::Attach(&report_);
  on_prompt_ = [] {
    // A handler run by the prompt's own message loop fails.
    Guarded([] { throw std::runtime_error("second"); });
  };
  EXPECT_EQ(report_.Report(Failure(std::runtime_error("first"))), TReportResult::Acknowledged);
  // The attached pointer is static state, while the report dies with this fixture: detach it
  // before the test ends, or later tests would reach a dead object.
  THandlerFailures::Attach(nullptr);
  EXPECT_EQ(ended_, std::vector<int>{0});
  EXPECT_EQ(shown_.size(), 1u);
  EXPECT_EQ(THandlerFailures::Take(), nullptr);
}

// With no report attached, Guarded parks the failure. A second one does not replace it, and Take
// empties the slot, so the next Take gives null.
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
    // Starting from a non-empty string shows that the function appends and keeps what was there.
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
    // The view can be bound only now, once the window exists.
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
  // The caret's line holds "typed", so a break goes in before the new line. The line feed inside
  // the message becomes CR LF, and the UTF-8 bytes C3 A4 become one character.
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
  // 2 for the initial CR LF, then 400 lines of 200 characters plus CR LF: 80802 in all.
  EXPECT_EQ(memo_.Text().size(), 2u + 400u * 202u);
}

// The password prompt of this process, answered from a second thread as a user would.
struct PromptAnswerCase {
  const char* name;
  int button;
  const wchar_t* typed;
  // No value means cancelled, which differs from an empty password confirmed with OK.
  std::optional<std::string> expected;
};

class PasswordPrompt : public ::testing::TestWithParam<PromptAnswerCase> {};

// AskDevicePassword blocks this thread until the dialog closes, so a second thread has to answer.
// The three results it writes are read only after join.
TEST_P(PasswordPrompt, NamesTheAddressMasksTheInputAndGivesTheAnswer) {
  std::wstring text;
  std::wstring suggested;
  LONG edit_style = 0;
  std::thread user([&] {
    HWND dialog = nullptr;
    // Gives up after 60 s. The thread then returns with the texts still empty.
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
    // Read before the case's text overwrites it. That text is sent, so it is in place before the
    // button's command, which is posted and does not hold this thread until the dialog closes.
    suggested = buffer;
    ::SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(GetParam().typed));
    ::PostMessageW(dialog, WM_COMMAND, GetParam().button, 0);
  });
  const std::optional<std::string> answer = AskDevicePassword(nullptr, "192.168.4.1", {}, "kept");
  user.join();
  EXPECT_EQ(text, L"Password for the device at 192.168.4.1:");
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

// Measures the font GDI really selected, which may differ from the face asked for. The old font
// goes back into the DC before its release, so the caller may delete this one.
bool FixedPitch(HFONT font) {
  const HDC screen = ::GetDC(nullptr);
  const HGDIOBJ old = ::SelectObject(screen, font);
  TEXTMETRICW metrics{};
  ::GetTextMetricsW(screen, &metrics);
  ::SelectObject(screen, old);
  ::ReleaseDC(nullptr, screen);
  return (metrics.tmPitchAndFamily & TMPF_FIXED_PITCH) == 0;  // the bit means variable pitch
}

TEST(LogFont, IsFixedPitchWhenTheStoredFaceIsMissing) {
  // If such a face were installed, the test would not reach the fallback.
  ASSERT_FALSE(HasFontFamily(L"No Such Face Zq7"));
  const HFONT font = CreateLogFont(L"No Such Face Zq7", -13);
  ASSERT_NE(font, nullptr);
  EXPECT_TRUE(FixedPitch(font));
  ::DeleteObject(font);
}

}  // namespace
}  // namespace zelkora::win32
