#include "ui/tfm_main_flash.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>
#include <algorithm>

#include "flash/flash_run.h"
#include "ui/handler_guard.h"

namespace zelkora {

namespace {

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

TfmMainFlash::TfmMainFlash(QWidget* parent) : QWidget(parent), log_(*this) {
  setupUi(this);
}

void TfmMainFlash::Log(std::string_view message) {
  log_.Log(message);
}

void TfmMainFlash::LogVerbose(std::string_view message) {
  log_.LogVerbose(message);
}

std::string TfmMainFlash::InputText(FlashInput input) {
  QLineEdit* edit = edFilename;
  switch (input) {
    case FlashInput::edFilename:
      edit = edFilename;
      break;
    case FlashInput::edTargetTcpIp:
      edit = edTargetTcpIp;
      break;
    case FlashInput::edTargetPort:
      edit = edTargetPort;
      break;
    case FlashInput::edPortLocal:
      edit = edPortLocal;
      break;
  }
  return edit->text().toStdString();
}

bool TfmMainFlash::InputChecked(FlashCheck check) {
  return (check == FlashCheck::cbxVerbose ? cbxVerbose : cbxPortLocalRandom)->isChecked();
}

void TfmMainFlash::SetPortLocalText(const std::string& text) {
  edPortLocal->setText(FromUtf8(text));
}

void TfmMainFlash::SetProgressPosition(int position) {
  // The bar keeps a position outside its range at the nearer end instead of ignoring it.
  pbr->setValue(std::clamp(position, pbr->minimum(), std::max(pbr->minimum(), pbr->maximum())));
}

void TfmMainFlash::SetProgressMax(int max) {
  pbr->setMaximum(max);
}

void TfmMainFlash::AppendLogLine(std::string_view line) {
  mmoLog->AppendLine(FromUtf8(line));
}

void TfmMainFlash::btnFlashClick() {
  // The whole run, here on the user-interface thread, before the click returns.
  THandlerGuard::Run([this] {
    TFlashRun run(*this);
    run.Execute();
  });
}

void TfmMainFlash::lbWwwClick() {
  // Whether a browser opened is not looked at.
  THandlerGuard::Run([] { QDesktopServices::openUrl(QUrl(QString::fromLatin1(kMakerAddress))); });
}

void TfmMainFlash::mniCopyClick() {
  // setText replaces whatever the clipboard held, in every format.
  THandlerGuard::Run([this] { QGuiApplication::clipboard()->setText(mmoLog->LogText()); });
}

void TfmMainFlash::mniClearClick() {
  THandlerGuard::Run([this] { mmoLog->clear(); });
}

}  // namespace zelkora
