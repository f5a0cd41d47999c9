#pragma once

// The password prompt, answered from a timer the way a user would answer it.

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <utility>

namespace zelkora::testing {

// What a prompt showed, seen from the timer that answered it.
struct PromptSeen {
  int count = 0;
  QString caption;
  QString text;
  Qt::TextFormat format = Qt::AutoText;
  QLineEdit::EchoMode echo = QLineEdit::Normal;
  bool modal = false;
  QWidget* owner = nullptr;
};

// Answers the next prompts the way the test says, and records what they showed.
class PromptAnswerer {
 public:
  explicit PromptAnswerer(std::function<void(QDialog*)> answer) : answer_(std::move(answer)) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* prompt = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (prompt == nullptr || !prompt->isVisible()) return;
      ++seen.count;
      seen.caption = prompt->windowTitle();
      const auto* text = prompt->findChild<QLabel*>(QStringLiteral("lbPasswordFor"));
      const auto* input = prompt->findChild<QLineEdit*>(QStringLiteral("edPassword"));
      if (text != nullptr) {
        seen.text = text->text();
        seen.format = text->textFormat();
      }
      if (input != nullptr) seen.echo = input->echoMode();
      seen.modal = prompt->isModal();
      seen.owner = prompt->parentWidget();
      answer_(prompt);
    });
    timer_.start();
  }

  PromptSeen seen;

 private:
  std::function<void(QDialog*)> answer_;
  QTimer timer_;
};

inline void Type(QDialog* prompt, const char* password) {
  QTest::keyClicks(prompt->findChild<QLineEdit*>(QStringLiteral("edPassword")), password);
}

inline QAbstractButton* Button(QDialog* prompt, QDialogButtonBox::StandardButton which) {
  return prompt->findChild<QDialogButtonBox*>()->button(which);
}

}  // namespace zelkora::testing
