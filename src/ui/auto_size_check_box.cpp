#include "ui/auto_size_check_box.h"

#include <QEvent>

namespace zelkora {

TAutoSizeCheckBox::TAutoSizeCheckBox(QWidget* parent) : QCheckBox(parent) {}

void TAutoSizeCheckBox::setText(const QString& text) {
  QCheckBox::setText(text);
  adjustSize();
}

bool TAutoSizeCheckBox::event(QEvent* event) {
  const bool handled = QCheckBox::event(event);
  // The stored sizes are those of another font; the caption must show whole in this one.
  if (event->type() == QEvent::Polish || event->type() == QEvent::FontChange) adjustSize();
  return handled;
}

}  // namespace zelkora
