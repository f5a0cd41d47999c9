#include "ui/tfm_main_flash.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QUrl>
#include <QWindow>
#include <algorithm>

#include "app/handler_guard.h"
#include "flash/flash_run.h"
#include "flash/trim.h"
#include "frontend/screen_fit.h"
#include "frontend/text_room.h"
#include "ui/input_discard.h"
#include "ui/password_prompt.h"
#include "ui_tfm_main_flash.h"

namespace zelkora {

namespace {

TRect ToRect(const QRect& rect) {
  return {rect.x(), rect.y(), rect.width(), rect.height()};
}

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The least room the stored layout leaves between a label's text and its input.
constexpr int kTextGap = 6;

bool HoldsText(const QWidget* control) {
  if (const auto* label = qobject_cast<const QLabel*>(control)) return !label->text().isEmpty();
  return qobject_cast<const QCheckBox*>(control) != nullptr;
}

}  // namespace

TfmMainFlash::TfmMainFlash(QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::TfmMainFlash>()), log_(*this) {
  ui_->setupUi(this);
  stored_position_ = pos();
  const QLayout* docked = ui_->pnlTop->layout();
  for (QWidget* control : ui_->pnlTop->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (docked != nullptr && docked->indexOf(control) >= 0) continue;
    stored_places_.emplace_back(control, control->pos());
  }
  ensurePolished();  // labels and check boxes take the size of their texts
  MakeRoomForTexts();
  FitOnItsScreen();
}

TfmMainFlash::~TfmMainFlash() = default;

void TfmMainFlash::Log(std::string_view message) {
  log_.Log(message);
}

void TfmMainFlash::LogVerbose(std::string_view message) {
  log_.LogVerbose(message);
}

std::string TfmMainFlash::InputText(FlashInput input) {
  QLineEdit* edit = ui_->edFilename;
  switch (input) {
    case FlashInput::ImageFile:
      edit = ui_->edFilename;
      break;
    case FlashInput::DeviceAddress:
      edit = ui_->edTargetTcpIp;
      break;
    case FlashInput::DevicePort:
      edit = ui_->edTargetPort;
      break;
    case FlashInput::LocalPortText:
      edit = ui_->edPortLocal;
      break;
  }
  return edit->text().toStdString();
}

bool TfmMainFlash::InputChecked(FlashCheck check) {
  switch (check) {
    case FlashCheck::RandomLocalPort:
      return ui_->cbxPortLocalRandom->isChecked();
    case FlashCheck::Verbose:
      return ui_->cbxVerbose->isChecked();
    case FlashCheck::FilesystemImage:
      return false;  // the window sends firmware only
  }
  return false;
}

// A run holds the thread until it ends, so no event loop paints what it changes meanwhile:
// the controls it writes paint themselves at once.

void TfmMainFlash::SetLocalPortText(const std::string& text) {
  ui_->edPortLocal->setText(FromUtf8(text));
  ui_->edPortLocal->repaint();
}

void TfmMainFlash::SetProgressPosition(int position) {
  // The bar keeps a position outside its range at the nearer end instead of ignoring it.
  // It paints itself at once whenever a new position changes its look.
  QProgressBar* bar = ui_->pbr;
  bar->setValue(std::clamp(position, bar->minimum(), std::max(bar->minimum(), bar->maximum())));
}

void TfmMainFlash::SetProgressMax(int max) {
  ui_->pbr->setMaximum(max);
}

void TfmMainFlash::AppendLogLine(std::string_view line) {
  ui_->mmoLog->AppendLine(FromUtf8(line));
  ui_->mmoLog->repaint();
}

std::optional<std::string> TfmMainFlash::DevicePassword(std::string_view device_address) {
  if (std::optional<std::string> kept = passwords_.Recall(device_address)) return kept;
  // Keys typed while the run held the thread would land in the prompt's input.
  DiscardPendingInput();
  std::optional<std::string> given = AskDevicePassword(this, device_address);
  if (given) passwords_.Keep(device_address, *given);  // the run wipes its own copy
  return given;
}

void TfmMainFlash::btnFlashClick() {
  // The whole run, here on the user-interface thread, before the click returns.
  THandlerGuard::Run([this] {
    // Clicks and keys that came while the run held the thread are dropped when it ends, on
    // every way out: a double click on Flash starts one run, not two.
    struct DiscardAtEnd {
      ~DiscardAtEnd() { DiscardPendingInput(); }
    } discard_at_end;
    TFlashRun run(*this);
    try {
      run.Execute();
    } catch (...) {
      // The next run for that address asks again.
      if (run.Failure() == TFlashFailure::PasswordRefused)
        passwords_.Forget(Trim(InputText(FlashInput::DeviceAddress)));
      throw;
    }
  });
}

void TfmMainFlash::lbWwwClick() {
  // Whether a browser opened is not looked at.
  THandlerGuard::Run([] { QDesktopServices::openUrl(QUrl(QString::fromLatin1(kMakerAddress))); });
}

void TfmMainFlash::mniCopyClick() {
  // setText replaces whatever the clipboard held, in every format.
  THandlerGuard::Run([this] { QGuiApplication::clipboard()->setText(ui_->mmoLog->LogText()); });
}

void TfmMainFlash::mniClearClick() {
  THandlerGuard::Run([this] { ui_->mmoLog->clear(); });
}

void TfmMainFlash::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The labels and check boxes have taken the size of their texts in the new font already.
  if (event->type() == QEvent::FontChange) MakeRoomForTexts();
}

void TfmMainFlash::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  FitOnceTheFrameIsKnown();
}

void TfmMainFlash::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  // A window manager tells the size of its frame once it has put the window on the screen,
  // which reaches the window as a move.
  FitOnceTheFrameIsKnown();
}

void TfmMainFlash::FitOnceTheFrameIsKnown() {
  // Only the first frame that becomes known counts: after that the window stays where the
  // user puts it.
  if (fitted_with_ && fitted_with_->isNull() && windowHandle() != nullptr &&
      !windowHandle()->frameMargins().isNull()) {
    FitOnItsScreen();
  }
}

void TfmMainFlash::MakeRoomForTexts() {
  std::vector<TPlacedControl> placed;
  placed.reserve(stored_places_.size());
  for (const auto& [control, stored] : stored_places_)
    placed.push_back({ToRect(QRect(stored, control->size())), HoldsText(control)});
  const std::vector<int> lefts = LeftsWithRoomForText(placed, kTextGap);
  for (std::size_t i = 0; i < stored_places_.size(); ++i) {
    const auto& [control, stored] = stored_places_[i];
    control->move(lefts[i], stored.y());
  }
}

void TfmMainFlash::FitOnItsScreen() {
  QScreen* screen = QGuiApplication::screenAt(stored_position_);
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QMargins frame = windowHandle() != nullptr ? windowHandle()->frameMargins() : QMargins();
  fitted_with_ = frame;
  const TRect fit = FitOnScreen(ToRect(QRect(stored_position_, size().grownBy(frame))),
                                ToRect(screen->availableGeometry()));
  resize(QSize(fit.width, fit.height).shrunkBy(frame));
  move(fit.left, fit.top);
}

}  // namespace zelkora
