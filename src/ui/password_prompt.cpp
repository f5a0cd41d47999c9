#include "ui/password_prompt.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "frontend/password_memory.h"

namespace zelkora {

std::optional<std::string> AskDevicePassword(QWidget* owner, std::string_view text) {
  // On the heap: the program may end from inside the prompt and release its owner, and with
  // it the prompt.
  QPointer<QDialog> prompt = new QDialog(owner);
  prompt->setObjectName(QStringLiteral("dlgDevicePassword"));
  prompt->setWindowTitle(QString::fromStdString(PasswordPromptCaption()));
  prompt->setModal(true);

  auto* label =
      new QLabel(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), prompt);
  label->setObjectName(QStringLiteral("lbPasswordFor"));
  label->setTextFormat(Qt::PlainText);  // an address or a board's name is no markup
  auto* input = new QLineEdit(prompt);
  input->setObjectName(QStringLiteral("edPassword"));
  input->setEchoMode(QLineEdit::Password);
  label->setBuddy(input);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, prompt);
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);  // Enter in the input gives it
  QObject::connect(buttons, &QDialogButtonBox::accepted, prompt, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, prompt, &QDialog::reject);

  auto* layout = new QVBoxLayout(prompt);
  layout->addWidget(label);
  layout->addWidget(input);
  layout->addWidget(buttons);
  input->setFocus();

  const bool given = prompt->exec() == QDialog::Accepted && prompt;
  std::optional<std::string> password;
  if (given) password = input->text().toStdString();
  delete prompt.data();
  return password;
}

}  // namespace zelkora
