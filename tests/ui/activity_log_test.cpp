// The activity log as the user and the flash run see it: appending lines, typing into it, and
// its Copy and Clear commands.

#include <QClipboard>
#include <QMimeData>
#include <QScrollBar>
#include <QTextCursor>
#include <string>
#include <vector>

#include "window_fixture.h"

namespace zelkora::testing {
namespace {

// One thing done to the log: a line from the flash run, the user's typing at the end or at the
// start, or the Clear command.
struct Step {
  // Line passes text as one call, Lines passes several entries separated by '|', and the Type
  // kinds send it as key presses.
  enum Kind { Line, Lines, TypeAtEnd, TypeAtStart, SoftBreakAtEnd, Clear } kind;
  // Stays empty for SoftBreakAtEnd and Clear, which ignore it.
  const char* text = "";
};

struct LogRow {
  const char* name;
  std::vector<Step> steps;
  const char* copied;  // what Copy then puts on the clipboard
};

// A new log already holds one empty line, so a row without Clear expects a leading CRLF unless
// something is typed into that line. For example, "top" typed at the start fills it, and the
// result begins "top\r\n" instead of "\r\ntop\r\n". After Clear even that line is gone, and Copy
// yields an empty string.
const LogRow kLogRows[] = {
    {"nothing yet: the one empty line", {}, "\r\n"},
    {"three lines after the empty one",
     {{Step::Line, "one"}, {Step::Line, "two"}, {Step::Line, "three"}},
     "\r\none\r\ntwo\r\nthree\r\n"},
    {"after Clear: nothing at all", {{Step::Line, "one"}, {Step::Clear}}, ""},
    {"after Clear the next line is the first", {{Step::Clear}, {Step::Line, "one"}}, "one\r\n"},
    {"typed text is copied and a later line starts on a new line",
     {{Step::Line, "one"}, {Step::TypeAtEnd, "typed"}, {Step::Line, "two"}},
     "\r\none\r\ntyped\r\ntwo\r\n"},
    {"typed text that ends the log is copied as a line",
     {{Step::Line, "one"}, {Step::TypeAtEnd, "typed"}},
     "\r\none\r\ntyped\r\n"},
    {"a line break typed with Shift+Enter ends the typed line",
     {{Step::Line, "one"}, {Step::TypeAtEnd, "typed"}, {Step::SoftBreakAtEnd}, {Step::Line, "two"}},
     "\r\none\r\ntyped\r\ntwo\r\n"},
    {"a typed line break at the very end is copied once",
     {{Step::Line, "one"}, {Step::TypeAtEnd, "typed"}, {Step::SoftBreakAtEnd}},
     "\r\none\r\ntyped\r\n"},
    {"typing elsewhere does not move where lines go",
     {{Step::Line, "one"}, {Step::TypeAtStart, "top"}, {Step::Line, "two"}},
     "top\r\none\r\ntwo\r\n"},
    {"typing into an empty log, then a line",
     {{Step::Clear}, {Step::TypeAtEnd, "typed"}, {Step::Line, "one"}},
     "typed\r\none\r\n"},
    {"a line with breaks of every kind",
     {{Step::Line, "a\nb\r\nc\rd"}},
     "\r\na\r\nb\r\nc\r\nd\r\n"},
    {"an empty line", {{Step::Line, ""}, {Step::Line, "x"}}, "\r\n\r\nx\r\n"},
    {"lines shown together after typed text",
     {{Step::TypeAtEnd, "typed"}, {Step::Lines, "one|two\rthree|"}},
     "\r\ntyped\r\none\r\ntwo\r\nthree\r\n\r\n"},
};

class ActivityLogTest : public WindowTest {
 protected:
  // Replays one step through the same routes the window offers: the memo's append calls, real key
  // events, or the menu action. Steps build on each other, so their order in a row matters.
  void Apply(const Step& step) {
    QPlainTextEdit* memo = Memo();
    switch (step.kind) {
      case Step::Line:
        Memo()->AppendLine(QString::fromUtf8(step.text));
        break;
      case Step::Lines:
        // "one|two\rthree|" splits into "one", "two\rthree" and "". The carriage return inside the
        // second entry makes one more line, so four lines are expected, the last one empty.
        Memo()->AppendLines(QString::fromUtf8(step.text).split(u'|'));
        break;
      case Step::TypeAtEnd:
      case Step::TypeAtStart: {
        memo->setFocus();
        QTextCursor caret = memo->textCursor();
        // textCursor() returns a copy, so moving it has no effect on the memo until
        // setTextCursor() hands it back.
        caret.movePosition(step.kind == Step::TypeAtEnd ? QTextCursor::End : QTextCursor::Start);
        memo->setTextCursor(caret);
        QTest::keyClicks(memo, QString::fromUtf8(step.text));
        break;
      }
      case Step::SoftBreakAtEnd: {
        memo->setFocus();
        QTextCursor caret = memo->textCursor();
        caret.movePosition(QTextCursor::End);
        memo->setTextCursor(caret);
        // Shift+Enter puts a line separator inside the current paragraph instead of starting a new
        // one, so Copy has to turn that character into CRLF as well.
        QTest::keyClick(memo, Qt::Key_Return, Qt::ShiftModifier);
        break;
      }
      case Step::Clear:
        Action("mniClear")->trigger();
        break;
    }
  }

  static QString Clipboard() { return QGuiApplication::clipboard()->text(); }
};

TEST_F(ActivityLogTest, CopyPutsEveryLineWithCrLfOnTheClipboard) {
  for (const LogRow& row : kLogRows) {
    SCOPED_TRACE(row.name);
    // Each row needs a log with no history, so the fixture's window is replaced by a new one.
    window_ = std::make_unique<TfmMainFlash>();
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    // Known old content shows that Copy really wrote: in the row that expects "", an untouched
    // clipboard would still read "held before".
    QGuiApplication::clipboard()->setText(QStringLiteral("held before"));
    for (const Step& step : row.steps)
      Apply(step);
    Action("mniCopy")->trigger();
    EXPECT_EQ(Clipboard().toStdString(), row.copied);
  }
}

TEST_F(ActivityLogTest, CopyReplacesEveryFormatTheClipboardHeld) {
  auto* held = new QMimeData;
  held->setHtml(QStringLiteral("<b>held</b>"));
  held->setText(QStringLiteral("held"));
  held->setData(QStringLiteral("application/x-other"), "bytes");
  // The clipboard takes ownership of the object, so the test must not delete it.
  QGuiApplication::clipboard()->setMimeData(held);

  Action("mniClear")->trigger();
  Action("mniCopy")->trigger();
  const QMimeData* now = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(now, nullptr);
  // Copying an empty log must still offer a text format, with an empty string in it; the old HTML
  // and custom formats must be gone and not merged with the new content.
  EXPECT_TRUE(now->hasText());
  EXPECT_EQ(now->text(), "");
  EXPECT_FALSE(now->hasHtml());
  EXPECT_FALSE(now->hasFormat(QStringLiteral("application/x-other")));
}

TEST_F(ActivityLogTest, ClearEmptiesTheMemoAndTouchesNothingElse) {
  // The other controls get known values before Clear, so the checks below compare against
  // something set here.
  Check("cbxVerbose")->setChecked(true);
  Bar()->setValue(40);
  Edit("edPortLocal")->setText(QStringLiteral("4000"));
  Memo()->AppendLine(u"one");
  Action("mniClear")->trigger();
  EXPECT_TRUE(Memo()->document()->isEmpty());
  EXPECT_TRUE(Check("cbxVerbose")->isChecked());
  EXPECT_EQ(Bar()->value(), 40);
  EXPECT_EQ(Edit("edPortLocal")->text(), "4000");
}

TEST_F(ActivityLogTest, AppendingLeavesTheCaretAtTheEnd) {
  QPlainTextEdit* memo = Memo();
  Memo()->AppendLine(u"one");
  QTextCursor caret = memo->textCursor();
  caret.movePosition(QTextCursor::Start);
  // KeepAnchor leaves the anchor at the start while the position moves on, which selects one
  // character. Appending must drop that selection as well as move the caret.
  caret.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
  memo->setTextCursor(caret);  // the user placed the caret and selected something
  Memo()->AppendLine(u"two");
  EXPECT_TRUE(memo->textCursor().atEnd());
  EXPECT_FALSE(memo->textCursor().hasSelection());
}

// A log memo on its own, with the window's font, shown at a given size.
class LogViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    memo_.setFont(QFont(QStringLiteral("Courier")));
    memo_.resize(300, 120);
    memo_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&memo_));
  }

  void Resize(int width, int height) {
    memo_.resize(width, height);
    memo_.viewport()->repaint();  // painting lays out what it shows
  }

  bool AtBottom() { return Bar()->value() == Bar()->maximum(); }
  QScrollBar* Bar() { return memo_.verticalScrollBar(); }

  TLogMemo memo_;
};

// Where the view stops after an append depends on how the lines' height divides the view's and
// on lines that wrap, so the view is tried at every height over two lines' worth, with short
// lines and with lines that wrap, and then made lower.
TEST_F(LogViewTest, AppendingShowsTheLastLineAtAnyHeightAndResizingKeepsIt) {
  const int line = memo_.fontMetrics().lineSpacing();
  const QString wrapping = QStringLiteral("a line long enough to wrap at this width ").repeated(3);
  for (const QString& text : {QStringLiteral("short"), wrapping}) {
    for (int height = 120; height < 120 + 2 * line; ++height) {
      Resize(300, height);
      memo_.clear();
      for (int i = 0; i < 30; ++i)
        memo_.AppendLine(text);
      SCOPED_TRACE(::testing::Message() << text.size() << " characters a line, view "
                                        << memo_.viewport()->height() << " px high");
      EXPECT_TRUE(AtBottom()) << Bar()->value() << " of " << Bar()->maximum();
      memo_.viewport()->repaint();
      EXPECT_TRUE(AtBottom()) << "once painted: " << Bar()->value() << " of " << Bar()->maximum();
      Resize(300, height - 30);
      EXPECT_TRUE(AtBottom()) << "made lower: " << Bar()->value() << " of " << Bar()->maximum();
    }
  }
}

// Once the user scrolls or moves the caret away from the end, a resize leaves the view where the
// user put it; back at the bottom it follows the end again.
TEST_F(LogViewTest, TheViewStopsFollowingTheEndWhereTheUserTakesIt) {
  for (int i = 0; i < 30; ++i)
    memo_.AppendLine(u"line");
  Bar()->triggerAction(QAbstractSlider::SliderPageStepSub);  // as a wheel turn or a click does
  const int scrolled = Bar()->value();
  ASSERT_LT(scrolled, Bar()->maximum());
  Resize(300, 90);
  EXPECT_EQ(Bar()->value(), scrolled);

  Bar()->triggerAction(QAbstractSlider::SliderToMaximum);
  Resize(300, 120);
  EXPECT_TRUE(AtBottom()) << "back at the bottom";

  memo_.setFocus();
  QTest::keyClick(&memo_, Qt::Key_Home, Qt::ControlModifier);
  Resize(300, 90);
  EXPECT_EQ(Bar()->value(), 0) << "the caret taken to the start";

  memo_.AppendLine(u"one more");
  EXPECT_TRUE(AtBottom()) << "a new line is shown";
}

}  // namespace
}  // namespace zelkora::testing
