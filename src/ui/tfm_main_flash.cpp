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
    case FlashInput::ImageFile:
      edit = edFilename;
      break;
    case FlashInput::DeviceAddress:
      edit = edTargetTcpIp;
      break;
    case FlashInput::DevicePort:
      edit = edTargetPort;
      break;
    case FlashInput::LocalPortText:
      edit = edPortLocal;
      break;
  }
  return edit->text().toStdString();
}

bool TfmMainFlash::InputChecked(FlashCheck check) {
  switch (check) {
    case FlashCheck::RandomLocalPort:
      return cbxPortLocalRandom->isChecked();
    case FlashCheck::Verbose:
      return cbxVerbose->isChecked();
    case FlashCheck::FilesystemImage:
      return false;  // the window sends firmware only
  }
  return false;
}

void TfmMainFlash::SetLocalPortText(const std::string& text) {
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

std::optional<std::string> TfmMainFlash::DevicePassword(std::string_view) {
  return std::nullopt;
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
