#include "ui/board_list.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QLineEdit>
#include <QMetaObject>
#include <QStandardItemModel>
#include <optional>
#include <utility>

#include "frontend/board_list_state.h"

namespace zelkora {

TBoardList::TBoardList(QComboBox* address, QLineEdit* port, TBoardBrowse browse)
    : address_(address), port_(port), browse_(std::move(browse)) {
  // The list opening is seen as its view being shown.
  address->view()->installEventFilter(this);
  connect(address, qOverload<int>(&QComboBox::activated), this, &TBoardList::Pick);
  // Typing works as in a plain input: completing it would put a line of the list, which is no
  // address, into the field.
  address->setCompleter(nullptr);
  Fill();
}

TBoardList::~TBoardList() {
  Stop();
}

void TBoardList::Browse() {
  if (!browse_) return;
  if (Browsing()) return;
  cancel_ = std::make_unique<TCancelToken>();
  const int browse = ++browse_count_;
  thread_ = std::thread([this, cancel = cancel_.get(), browse] {
    std::vector<TBoardChoice> boards = browse_(*cancel);
    if (cancel->Cancelled()) return;
    QMetaObject::invokeMethod(
        this,
        [this, browse, boards = std::move(boards)]() mutable { Show(browse, std::move(boards)); },
        Qt::QueuedConnection);
  });
  // Nothing found yet says "searching" now; boards found before stay listed.
  if (boards_.empty()) Fill();
}

std::string TBoardList::NameOf(std::string_view address) const {
  if (!picked_ || picked_->address != address) return {};
  return picked_->name;
}

bool TBoardList::eventFilter(QObject* watched, QEvent* event) {
  // A browse still going on fills the open list when it ends.
  if (event->type() == QEvent::Show && address_ != nullptr && watched == address_->view()) Browse();
  return false;
}

void TBoardList::Show(int browse, std::vector<TBoardChoice> boards) {
  if (browse != browse_count_) return;
  if (thread_.joinable()) thread_.join();
  boards_ = std::move(boards);
  Fill();
  // An open list takes the height of its new lines.
  if (address_ != nullptr && address_->view()->isVisible()) address_->showPopup();
}

void TBoardList::Fill() {
  if (address_ == nullptr) return;
  // The field keeps what it shows: a refill must not replace a typed address.
  const QString typed = address_->currentText();
  const int caret = address_->lineEdit() != nullptr ? address_->lineEdit()->cursorPosition() : 0;
  address_->clear();
  for (const TBoardChoice& board : boards_) {
    address_->addItem(QString::fromStdString(BoardChoiceLabel(board)));
  }
  if (const std::optional<std::string> state = BoardListStateLine(boards_.size(), Browsing())) {
    address_->addItem(QString::fromStdString(*state));
    // Shown, greyed, and passed over by the keys and the mouse.
    if (auto* model = qobject_cast<QStandardItemModel*>(address_->model()))
      model->item(0)->setFlags(Qt::NoItemFlags);
  }
  // The list is as wide as its longest line, not as the field: a name or a port cut short
  // would leave boards that look alike.
  QAbstractItemView* list = address_->view();
  list->setMinimumWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth());
  address_->setCurrentIndex(-1);
  address_->setEditText(typed);
  if (address_->lineEdit() != nullptr) address_->lineEdit()->setCursorPosition(caret);
}

void TBoardList::Pick(int index) {
  if (address_ == nullptr || index < 0 || static_cast<std::size_t>(index) >= boards_.size()) return;
  picked_ = boards_[static_cast<std::size_t>(index)];
  address_->setEditText(QString::fromStdString(picked_->address));
  if (port_ != nullptr) port_->setText(QString::number(picked_->port));
}

void TBoardList::Stop() {
  if (cancel_) cancel_->Cancel("the window was closed");
  if (thread_.joinable()) thread_.join();
}

}  // namespace zelkora
