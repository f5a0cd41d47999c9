#include "ui/log_memo.h"

#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QMenu>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace zelkora {

namespace {

// The document keeps each line as a block. The last block is what follows the last line
// break: it is only a line of the log when the user typed something into it. A soft line
// break typed at its end (Shift+Enter) ends that line as well.
bool EndsWithSoftBreak(const QTextBlock& block) {
  return block.length() > 1 && block.text().endsWith(QChar::LineSeparator);
}

bool EndsInsideLine(const QTextDocument& doc) {
  const QTextBlock last = doc.lastBlock();
  return last.length() > 1 && !EndsWithSoftBreak(last);  // length counts the separator
}

}  // namespace

TLogMemo::TLogMemo(QWidget* parent) : QPlainTextEdit(parent) {
  QScrollBar* bar = verticalScrollBar();
  // A resize, or lines laid out anew at another width, move the bottom away from the view.
  connect(bar, &QScrollBar::rangeChanged, this, [this] {
    if (following_end_) FollowEnd();
  });
  // The user scrolling with the bar or the wheel: the view follows the end only from there.
  connect(bar, &QScrollBar::actionTriggered, this,
          [this, bar] { following_end_ = bar->sliderPosition() >= bar->maximum(); });
  connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
    if (!textCursor().atEnd()) following_end_ = false;
  });
}

void TLogMemo::AppendLine(QStringView line) {
  AppendLines({line.toString()});
}

void TLogMemo::AppendLines(const QStringList& lines) {
  if (lines.isEmpty()) return;
  QString text;
  qsizetype size = 1;
  for (const QString& line : lines)
    size += line.size() + 1;
  text.reserve(size);
  if (EndsInsideLine(*document())) text += u'\n';
  for (const QString& line : lines) {
    for (qsizetype i = 0; i < line.size(); ++i) {
      const QChar ch = line[i];
      if (ch == u'\r') {
        if (i + 1 < line.size() && line[i + 1] == u'\n') ++i;
        text += u'\n';
      } else {
        text += ch;
      }
    }
    text += u'\n';
  }

  // Inserted at the end, only the new blocks are laid out: a line costs the same however long
  // the log already is.
  QTextCursor end(document());
  end.movePosition(QTextCursor::End);
  end.insertText(text);
  setTextCursor(end);
  // Scrolling to the caret may stop a step short of the bottom: it leaves out the document's
  // margin below the last line, and the scroll bar's range counts it (depending on how the
  // lines' height divides the view's, so on the font).
  following_end_ = true;
  FollowEnd();
}

void TLogMemo::FollowEnd() {
  QScrollBar* bar = verticalScrollBar();
  bar->setValue(bar->maximum());
}

QString TLogMemo::LogText() const {
  QString out;
  const QTextDocument* doc = document();
  const QTextBlock last = doc->lastBlock();
  for (QTextBlock block = doc->firstBlock(); block.isValid(); block = block.next()) {
    if (block == last && block.length() <= 1) break;
    QString line = block.text();
    // A soft line break typed inside a line is a line break of the log's text as well.
    line.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
    out += line;
    if (block != last || !EndsWithSoftBreak(block)) out += QStringLiteral("\r\n");
  }
  return out;
}

void TLogMemo::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = popup_menu_.isEmpty() ? nullptr : window()->findChild<QMenu*>(popup_menu_);
  if (menu == nullptr) {
    QPlainTextEdit::contextMenuEvent(event);
    return;
  }
  menu->popup(event->globalPos());
  event->accept();
}

void TLogMemo::changeEvent(QEvent* event) {
  QPlainTextEdit::changeEvent(event);
  if (event->type() != QEvent::FontChange || choosing_font_) return;
  // Where the named face is missing, the font must still be one of fixed pitch: first the
  // nearest the face's own hint finds, else the system's fixed-pitch face.
  choosing_font_ = true;
  QFont fixed = font();
  if (fixed.styleHint() != QFont::TypeWriter) {
    fixed.setStyleHint(QFont::TypeWriter);
    setFont(fixed);
  }
  if (!QFontInfo(font()).fixedPitch()) {
    QFont system = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (font().pointSizeF() > 0) system.setPointSizeF(font().pointSizeF());
    setFont(system);
  }
  choosing_font_ = false;
}

}  // namespace zelkora
