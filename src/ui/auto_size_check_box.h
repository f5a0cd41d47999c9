#pragma once

#include <QCheckBox>
#include <QString>

namespace zelkora {

// A check box that takes the size of its caption: when the caption is set through this class,
// when it is polished and when its font changes.
class TAutoSizeCheckBox : public QCheckBox {
  Q_OBJECT

 public:
  explicit TAutoSizeCheckBox(QWidget* parent = nullptr);

  // The form compiler sets the caption through this.
  void setText(const QString& text);

 protected:
  bool event(QEvent* event) override;
};

}  // namespace zelkora
