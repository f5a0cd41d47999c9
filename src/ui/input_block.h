#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace zelkora {

// While it lives, the user's input to a window is dropped: clicks, keys, the wheel, context
// menus, shortcuts and drops. Everything else goes on (painting, closing, moving), and so does
// input to other windows, a prompt owned by that window included.
class TInputBlock : public QObject {
 public:
  explicit TInputBlock(QWidget* window);
  ~TInputBlock() override;
  TInputBlock(const TInputBlock&) = delete;
  TInputBlock& operator=(const TInputBlock&) = delete;

 protected:
  bool eventFilter(QObject* receiver, QEvent* event) override;

 private:
  QPointer<QWidget> window_;
};

}  // namespace zelkora
