#include "ui/error_prompt.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace zelkora {

QString ApplicationTitle() {
  return ApplicationTitleOf(QCoreApplication::applicationFilePath());
}

QString ApplicationTitleOf(const QString& program_path) {
  return QFileInfo(program_path).completeBaseName();
}

TPromptAnswer ShowErrorPromptBox(const QString& caption, const QString& text) {
  // On the heap: ending the program from inside the prompt releases its owner, and with it
  // the prompt.
  QPointer<QMessageBox> box = new QMessageBox(QMessageBox::Critical, caption, text,
                                              QMessageBox::NoButton, QApplication::activeWindow());
  box->setTextFormat(Qt::PlainText);  // a file name in the message is no markup
  QPushButton* ok = box->addButton(QStringLiteral("&OK"), QMessageBox::AcceptRole);
  QPushButton* abort = box->addButton(QStringLiteral("Abort"), QMessageBox::DestructiveRole);
  box->setDefaultButton(ok);
  box->setEscapeButton(ok);  // Escape and the close box count as OK
  box->exec();
  const bool aborted = box && box->clickedButton() == abort;
  delete box.data();
  return aborted ? TPromptAnswer::Abort : TPromptAnswer::Ok;
}

}  // namespace zelkora
