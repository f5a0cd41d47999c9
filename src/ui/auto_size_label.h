#pragma once

#include <QLabel>
#include <QPixmap>
#include <QString>

namespace zelkora {

// A label that takes the size of its text or picture: when either is set through this class,
// when it is polished and when its font changes. It reports a click of the left mouse button.
class TAutoSizeLabel : public QLabel {
  Q_OBJECT

 public:
  explicit TAutoSizeLabel(QWidget* parent = nullptr);

  // The form compiler sets text and picture through these.
  void setText(const QString& text);
  void setPixmap(const QPixmap& pixmap);

 signals:
  void clicked();

 protected:
  bool event(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace zelkora
