// The error prompt: its caption, its four lines, and the real message box with its buttons.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app_fixture.h"
#include "ui/error_prompt.h"

namespace zelkora::testing {
namespace {

// The first CRLF ends the message line and the second makes an empty line before the instructions.
const QString kTail = QStringLiteral(
    "\r\n\r\nPress OK to ignore and risk data corruption.\r\nPress Abort to kill the program.");

// The message goes in without the tail, and first_line is what must stand before kTail; it may
// itself contain a CRLF, as in the "Two\r\nlines" row.
struct TextRow {
  const char* message;
  const char* first_line;
};

// A full stop is added unless the message is empty or already ends in one. "3.5" becomes "3.5."
// because only the last character counts, and "Ends with dots..." stays as it is.
TEST(ErrorPromptText, MessageGetsOneFullStopThenTheLinesAboutOkAndAbort) {
  const TextRow rows[] = {
      {"Unable to open file \"C:\\fw\\image.bin\"", "Unable to open file \"C:\\fw\\image.bin\"."},
      {"Read error", "Read error."},
      {"Already ended.", "Already ended."},
      {"Ends with dots...", "Ends with dots..."},
      {"", ""},
      {"Two\r\nlines", "Two\r\nlines."},
      {"3.5", "3.5."},
      {"Stop.\u3002", "Stop.\u3002."},  // only the ASCII full stop counts
  };
  for (const TextRow& row : rows) {
    SCOPED_TRACE(row.message);
    EXPECT_EQ(QString::fromStdString(ErrorPromptText(row.message)),
              QString::fromUtf8(row.first_line) + kTail);
  }
}

// With no message the text is the tail alone, so splitting at CRLF gives four pieces: two empty
// ones and the two instructions.
TEST(ErrorPromptText, EmptyMessageStartsWithTwoEmptyLines) {
  EXPECT_EQ(QString::fromStdString(ErrorPromptText("")).split(QStringLiteral("\r\n")),
            (QStringList{"", "", "Press OK to ignore and risk data corruption.",
                         "Press Abort to kill the program."}));
}

struct TitleRow {
  const char* path;
  const char* title;
};

// Only the part after the last dot is dropped: "flash.v2.exe" gives "flash.v2", and a name without
// a dot is kept whole, spaces included.
TEST(ApplicationTitle, IsTheProgramFileNameWithoutFolderAndExtension) {
  const TitleRow rows[] = {
      {"C:/Program Files/Zelkora/zelkora-flash.exe", "zelkora-flash"},
      {"/usr/bin/zelkora-flash", "zelkora-flash"},
      {"/home/u/renamed tool", "renamed tool"},
      {"D:/tools/flash.v2.exe", "flash.v2"},
  };
  for (const TitleRow& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(ApplicationTitleOf(QString::fromUtf8(row.path)), row.title);
  }
  EXPECT_EQ(ApplicationTitle(), "ui_tests") << "this program's own file";
}

// What the running message box showed.
struct BoxSeen {
  // Copied out while the box is open, because the box is gone once the prompt returns.
  QString caption;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QStringList buttons;
  QString default_button;
  bool modal = false;
  // Compared by address only.
  QWidget* owner = nullptr;
  Qt::TextFormat format = Qt::AutoText;
};

// The text must match exactly, mnemonic ampersand included, so "&OK" is found and "OK" is not.
// Returns null when no button matches, and the row actions use the result without a check.
QAbstractButton* ButtonWithText(QMessageBox* box, const char* text) {
  for (QAbstractButton* b : box->buttons())
    if (b->text() == QLatin1String(text)) return b;
  return nullptr;
}

struct BoxRow {
  const char* name;
  // Has to close the box: the call that shows the prompt does not return before that.
  std::function<void(QMessageBox*)> act;
  TPromptAnswer answer;
};

TEST(ErrorPromptBox, ShowsCaptionTextIconAndButtonsAndTellsWhichWasChosen) {
  const BoxRow rows[] = {
      {"OK clicked", [](QMessageBox* b) { ButtonWithText(b, "&OK")->click(); }, TPromptAnswer::Ok},
      {"Abort clicked", [](QMessageBox* b) { ButtonWithText(b, "Abort")->click(); },
       TPromptAnswer::Abort},
      {"Escape", [](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Escape); }, TPromptAnswer::Ok},
      {"Enter takes the default", [](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Return); },
       TPromptAnswer::Ok},
      {"close box", [](QMessageBox* b) { b->close(); }, TPromptAnswer::Ok},
  };
  QWidget owner;
  owner.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));

  // A file name may look like markup; the prompt shows it as it is, lines and all.
  const QString text =
      QString::fromStdString(ErrorPromptText("Unable to open file \"/tmp/<b>x.bin\""));
  for (const BoxRow& row : rows) {
    SCOPED_TRACE(row.name);
    // The offscreen platform does not hand the activation back when a prompt closes.
    owner.activateWindow();
    // The prompt takes the active window as its owner, so each row must start with `owner` active
    // or the owner check below would fail.
    QApplication::setActiveWindow(&owner);
    ASSERT_EQ(QApplication::activeWindow(), &owner);
    BoxSeen seen;
    QTimer presser;
    presser.setInterval(5);
    // ShowErrorPromptBox blocks in its own event loop, so the test can only act from inside it.
    // The timer polls every 5 ms and returns early until a visible message box is the active modal
    // widget.
    QObject::connect(&presser, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible()) return;
      // Stopped before acting, so that a later tick cannot press a second time on a box that is
      // closing.
      presser.stop();
      // The values follow the order of BoxSeen's fields; the two empty braces are the button list
      // and the default button, filled in below. All of it is read before row.act() closes the
      // box.
      seen = {box->windowTitle(), box->text(),         box->icon(),      {}, {},
              box->isModal(),     box->parentWidget(), box->textFormat()};
      for (QAbstractButton* b : box->buttons())
        seen.buttons << b->text();
      if (box->defaultButton() != nullptr) seen.default_button = box->defaultButton()->text();
      row.act(box);
    });
    presser.start();
    const TPromptAnswer answer = ShowErrorPromptBox(QStringLiteral("zelkora-flash"), text);

    EXPECT_EQ(answer, row.answer);
    EXPECT_EQ(seen.caption, "zelkora-flash");
    EXPECT_EQ(seen.text, text);
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    // As plain text the "<b>" in the file name stays visible; automatic detection could take it
    // for markup.
    EXPECT_EQ(seen.format, Qt::PlainText);
    EXPECT_EQ(seen.buttons.size(), 2);
    EXPECT_TRUE(seen.buttons.contains("&OK"));
    EXPECT_TRUE(seen.buttons.contains("Abort"));
    // Makes Enter choose OK, so that a reflexive key press does not kill the program.
    EXPECT_EQ(seen.default_button, "&OK");
    EXPECT_TRUE(seen.modal);
    EXPECT_EQ(seen.owner, &owner) << "owned by the active window";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the prompt is gone afterwards";
  }
}

}  // namespace
}  // namespace zelkora::testing
