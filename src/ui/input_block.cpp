/*
 * Holds back input for one window by filtering events at the application object. The constructor
 * installs the filter and the destructor removes it, so the object's lifetime is the length of the
 * block. In between, eventFilter drops an event by answering true, which needs both an input type
 * and a receiver that belongs to the window.
 */
#include "ui/input_block.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWindow>

namespace zelkora {

namespace {

bool IsInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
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
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::NativeGesture:
    case QEvent::Gesture:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      return true;
    default:
      return false;
  }
}

}  // namespace

TInputBlock::TInputBlock(QWidget* window) : window_(window) {
  QCoreApplication::instance()->installEventFilter(this);
}

TInputBlock::~TInputBlock() {
  QCoreApplication::instance()->removeEventFilter(this);
}

bool TInputBlock::eventFilter(QObject* receiver, QEvent* event) {
  // The guarded pointer turns null when the window is destroyed first; from then on nothing is
  // dropped.
  if (window_ == nullptr || !IsInput(event->type())) return false;
  // Input reaches the window's surface first and its widgets after; either is the window's.
  if (receiver->isWidgetType()) return static_cast<QWidget*>(receiver)->window() == window_;
  // windowHandle() is null until the window has a native surface, and null matches no receiver.
  if (receiver->isWindowType()) return receiver == window_->windowHandle();
  return false;
}

}  // namespace zelkora
