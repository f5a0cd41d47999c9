#include "ui/tfm_main_flash.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMimeData>
#include <QScreen>
#include <QUrl>
#include <QWindow>
#include <algorithm>
#include <exception>
#include <stdexcept>

#include "flash/trim.h"
#include "frontend/log_line.h"
#include "frontend/password_memory.h"
#include "frontend/run_request.h"
#include "frontend/run_verdict_text.h"
#include "frontend/screen_fit.h"
#include "frontend/text_room.h"
#include "ui/application.h"
#include "ui/board_list.h"
#include "ui/desktop_notification.h"
#include "ui/handler_guard.h"
#include "ui/input_block.h"
#include "ui/password_prompt.h"
#include "ui/saved_inputs_file.h"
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

void ReportToApplication(const std::string& message) {
  if (auto* app = dynamic_cast<TApplication*>(QCoreApplication::instance()))
    app->ErrorReport().Report(std::make_exception_ptr(std::runtime_error(message)));
}

// The first local file a drag carries, empty when it carries none.
QString DroppedFile(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return {};
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) return QDir::toNativeSeparators(url.toLocalFile());
  return {};
}

}  // namespace

TfmMainFlash::TfmMainFlash(TBoardBrowse browse, QWidget* parent)
    : QWidget(parent),
      ui_(std::make_unique<Ui::TfmMainFlash>()),
      error_sink_(ReportToApplication),
      worker_(*this) {
  ui_->setupUi(this);
  stored_position_ = pos();
  const QLayout* docked = ui_->pnlTop->layout();
  for (QWidget* control : ui_->pnlTop->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (docked != nullptr && docked->indexOf(control) >= 0) continue;
    stored_places_.emplace_back(control, control->pos());
  }
  ShowInputs(LoadSavedInputs(SavedInputsPath()));
  // A file dropped anywhere on the window names the image, inputs that take text included.
  setAcceptDrops(true);
  for (QWidget* child : findChildren<QWidget*>())
    if (child->acceptDrops()) child->installEventFilter(this);
  boards_ = std::make_unique<TBoardList>(ui_->edTargetTcpIp, ui_->edTargetPort, std::move(browse));
  ensurePolished();  // labels and check boxes take the size of their texts
  MakeRoomForTexts();
  FitOnItsScreen();
  boards_->Browse();
}

TfmMainFlash::~TfmMainFlash() = default;

TFlashRequest TfmMainFlash::Request() const {
  return RunRequestFrom(Inputs());
}

TSavedInputs TfmMainFlash::Inputs() const {
  TSavedInputs inputs;
  inputs.image_file = ui_->edFilename->text().toStdString();
  inputs.device_address = ui_->edTargetTcpIp->currentText().toStdString();
  inputs.device_port = ui_->edTargetPort->text().toStdString();
  inputs.random_local_port = ui_->cbxPortLocalRandom->isChecked();
  inputs.local_port_text = ui_->edPortLocal->text().toStdString();
  inputs.verbose = ui_->cbxVerbose->isChecked();
  inputs.compress = ui_->cbxCompress->isChecked();
  return inputs;
}

void TfmMainFlash::ShowInputs(const TSavedInputs& inputs) {
  ui_->edFilename->setText(FromUtf8(inputs.image_file));
  ui_->edTargetTcpIp->setEditText(FromUtf8(inputs.device_address));
  ui_->edTargetPort->setText(FromUtf8(inputs.device_port));
  ui_->cbxPortLocalRandom->setChecked(inputs.random_local_port);
  ui_->edPortLocal->setText(FromUtf8(inputs.local_port_text));
  ui_->cbxVerbose->setChecked(inputs.verbose);
  ui_->cbxCompress->setChecked(inputs.compress);
}

void TfmMainFlash::SaveInputsNow() const {
  // A file that cannot be written only means the next start shows other inputs.
  (void)SaveInputs(SavedInputsPath(), Inputs());
}

void TfmMainFlash::ShowLogLines(const std::vector<std::string>& lines) {
  QStringList shown;
  shown.reserve(static_cast<qsizetype>(lines.size()));
  for (const std::string& line : lines)
    shown << FromUtf8(line);
  ui_->mmoLog->AppendLines(shown);
  if (!lines.empty()) last_line_ = lines.back();
}

void TfmMainFlash::ShowProgress(int position, int max) {
  // The bar keeps a position outside its range at the nearer end instead of ignoring it.
  QProgressBar* bar = ui_->pbr;
  bar->setMaximum(max);
  bar->setValue(std::clamp(position, bar->minimum(), std::max(bar->minimum(), bar->maximum())));
  if (max > 0) launcher_.ShowProgress(static_cast<double>(position) / max);
}

void TfmMainFlash::ShowLocalPort(const std::string& text) {
  ui_->edPortLocal->setText(FromUtf8(text));
}

std::optional<std::string> TfmMainFlash::AskPassword(std::string_view device_address) {
  return DevicePassword(device_address, device_address == run_address_ ? run_name_ : "");
}

std::optional<std::string> TfmMainFlash::DevicePassword(std::string_view device_address,
                                                        std::string_view board_name) {
  if (std::optional<std::string> kept = passwords_.Recall(device_address)) return kept;
  std::optional<std::string> given =
      AskDevicePassword(this, PasswordPromptText(device_address, board_name));
  if (given) passwords_.Keep(device_address, *given);  // the run wipes its own copy
  return given;
}

void TfmMainFlash::RunEnded(const TFlashOutcome& outcome) {
  input_block_.reset();
  last_outcome_ = outcome;
  // The next run for that address asks again.
  if (outcome.failure == TFlashFailure::PasswordRefused) passwords_.Forget(run_address_);
  if (!isActiveWindow()) TellUnseenEnd(outcome);
  // A dock's bar standing still would read as a run still going on; how it ended is in the
  // log and the notice.
  launcher_.ShowProgress(std::nullopt);
  emit RunFinished();
  if (outcome.result != TFlashResult::Error) return;
  if (error_sink_) error_sink_(outcome.message);
  // The prompt said why; the log says that the run ended there.
  if (!outcome.after_prompt_line.empty()) ShowLogLines({StampedLogLine(outcome.after_prompt_line)});
}

void TfmMainFlash::btnFlashClick() {
  THandlerGuard::Run([this] {
    if (RunActive()) return;
    SaveInputsNow();
    TFlashRequest request = Request();
    run_address_ = Trim(request.device_address);
    run_name_ = boards_->NameOf(run_address_);
    last_line_.clear();
    launcher_.SetUrgent(false);
    launcher_.ShowProgress(0.0);  // waiting for the board: shown, and empty
    // Clicks and keys made while the run goes on are dropped: a double click on Flash starts
    // one run, and keys typed meanwhile land nowhere.
    input_block_ = std::make_unique<TInputBlock>(this);
    worker_.Start(std::move(request));
  });
}

void TfmMainFlash::btnFilenameClick() {
  THandlerGuard::Run([this] {
    const QFileInfo current(ui_->edFilename->text());
    QFileDialog dialog(this, QStringLiteral("Choose the image file"), current.absolutePath());
    dialog.setObjectName(QStringLiteral("dlgImageFile"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(
        {QStringLiteral("Firmware images (*.bin *.bin.gz)"), QStringLiteral("All files (*)")});
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    ui_->edFilename->setText(QDir::toNativeSeparators(dialog.selectedFiles().front()));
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

void TfmMainFlash::closeEvent(QCloseEvent* event) {
  SaveInputsNow();
  if (RunActive()) {
    // A password prompt still open gives no answer; the run stops waiting for it.
    if (auto* prompt = findChild<QDialog*>(QStringLiteral("dlgDevicePassword"))) prompt->reject();
    worker_.CancelAndJoin("the window was closed");
    input_block_.reset();
    launcher_.ShowProgress(std::nullopt);
  }
  QWidget::closeEvent(event);
}

bool TfmMainFlash::TakeFileDrop(QEvent* event) {
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDragMoveEvent*>(event);
      if (DroppedFile(drag->mimeData()).isEmpty()) return false;
      drag->acceptProposedAction();
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      const QString file = DroppedFile(drop->mimeData());
      if (file.isEmpty()) return false;
      ui_->edFilename->setText(file);
      drop->acceptProposedAction();
      return true;
    }
    default:
      return false;
  }
}

bool TfmMainFlash::eventFilter(QObject* watched, QEvent* event) {
  // Inputs that take dropped text would put a file's address into themselves.
  if (TakeFileDrop(event)) return true;
  return QWidget::eventFilter(watched, event);
}

void TfmMainFlash::dragEnterEvent(QDragEnterEvent* event) {
  if (!TakeFileDrop(event)) QWidget::dragEnterEvent(event);
}

void TfmMainFlash::dragMoveEvent(QDragMoveEvent* event) {
  if (!TakeFileDrop(event)) QWidget::dragMoveEvent(event);
}

void TfmMainFlash::dropEvent(QDropEvent* event) {
  if (!TakeFileDrop(event)) QWidget::dropEvent(event);
}

void TfmMainFlash::TellUnseenEnd(const TFlashOutcome& outcome) {
  launcher_.SetUrgent(true);
  QApplication::alert(this);  // the window manager's own sign, until the window is activated
  NotifyDesktop(RunVerdictText(outcome, BoardNamedAt(run_name_, run_address_), last_line_));
}

void TfmMainFlash::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) launcher_.SetUrgent(false);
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
