#include "ui/input_discard.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>

namespace zelkora {

namespace {

bool IsInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::NativeGesture:
    case QEvent::Gesture:
      return true;
    default:
      return false;
  }
}

class TInputDrop : public QObject {
 protected:
  bool eventFilter(QObject*, QEvent* event) override { return IsInput(event->type()); }
};

// Bounds the delivery when the platform keeps producing events (a stream of paints).
constexpr int kDeliveryBoundMs = 200;

}  // namespace

void DiscardPendingInput() {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return;
  TInputDrop drop;
  app->installEventFilter(&drop);
  // Delivery goes on while events come: the platform's own queue is read in one pass and what
  // it yields delivered in the next.
  QCoreApplication::processEvents(QEventLoop::AllEvents, kDeliveryBoundMs);
  app->removeEventFilter(&drop);
}

}  // namespace zelkora
