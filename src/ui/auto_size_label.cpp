#include "ui/auto_size_label.h"

#include <QEvent>
#include <QMouseEvent>

namespace zelkora {

TAutoSizeLabel::TAutoSizeLabel(QWidget* parent) : QLabel(parent) {}

void TAutoSizeLabel::setText(const QString& text) {
  QLabel::setText(text);
  adjustSize();
}

void TAutoSizeLabel::setPixmap(const QPixmap& pixmap) {
  QLabel::setPixmap(pixmap);
  adjustSize();
}

bool TAutoSizeLabel::event(QEvent* event) {
  const bool handled = QLabel::event(event);
  // The stored sizes are those of another font; the text must show whole in this one.
  if (event->type() == QEvent::Polish || event->type() == QEvent::FontChange) adjustSize();
  return handled;
}

void TAutoSizeLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    emit clicked();
  }
}

}  // namespace zelkora
