#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace zelkora {

// The activity log's view: a plain text area that lines are appended to at the end, whose text
// reads as lines each followed by CR LF, and whose context menu is the popup menu named by
// its popupMenu property (looked up in its window).
class TLogMemo : public QPlainTextEdit {
  Q_OBJECT
  Q_PROPERTY(QString popupMenu READ PopupMenu WRITE SetPopupMenu)

 public:
  explicit TLogMemo(QWidget* parent = nullptr);

  // Adds one line and a line break at the end, on a line of its own even when the user typed
  // after the last line break, and leaves the caret at the end with the view scrolled to the
  // bottom; the view stays there, as the last lines are laid out or the memo is resized, until
  // the user scrolls or moves the caret away. Costs the same however long the log already is.
  // CR LF and lone CR in the line break it like LF.
  void AppendLine(QStringView line);
  // The same for several lines at once, in one edit of the text.
  void AppendLines(const QStringList& lines);

  // The whole text: every line followed by CR LF. An empty memo gives an empty text.
  QString LogText() const;

  QString PopupMenu() const { return popup_menu_; }
  void SetPopupMenu(const QString& name) { popup_menu_ = name; }

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void FollowEnd();

  QString popup_menu_;
  bool choosing_font_ = false;
  bool following_end_ = false;
};

}  // namespace zelkora
