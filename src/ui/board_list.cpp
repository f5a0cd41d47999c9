#include "ui/board_list.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QLineEdit>
#include <QMetaObject>
#include <utility>

namespace zelkora {

namespace {

constexpr int kAddressRole = Qt::UserRole;
constexpr int kPortRole = Qt::UserRole + 1;

}  // namespace

TBoardList::TBoardList(QComboBox* address, QLineEdit* port, TBoardBrowse browse)
    : address_(address), port_(port), browse_(std::move(browse)) {
  // The list opening is seen as its view being shown.
  address->view()->installEventFilter(this);
  connect(address, qOverload<int>(&QComboBox::activated), this, &TBoardList::Pick);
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
        this, [this, browse, boards = std::move(boards)] { Show(browse, boards); },
        Qt::QueuedConnection);
  });
}

bool TBoardList::eventFilter(QObject* watched, QEvent* event) {
  // A browse still going on fills the open list when it ends.
  if (event->type() == QEvent::Show && address_ != nullptr && watched == address_->view()) Browse();
  return false;
}

void TBoardList::Show(int browse, const std::vector<TBoardChoice>& boards) {
  if (browse != browse_count_) return;
  if (thread_.joinable()) thread_.join();
  if (address_ == nullptr) return;
  // The field keeps what it shows: a refill must not replace a typed address.
  const QString typed = address_->currentText();
  const int caret = address_->lineEdit() != nullptr ? address_->lineEdit()->cursorPosition() : 0;
  address_->clear();
  for (const TBoardChoice& board : boards) {
    address_->addItem(QString::fromStdString(BoardChoiceLabel(board)));
    const int row = address_->count() - 1;
    address_->setItemData(row, QString::fromStdString(board.address), kAddressRole);
    address_->setItemData(row, board.port, kPortRole);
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
  if (address_ == nullptr || index < 0) return;
  address_->setEditText(address_->itemData(index, kAddressRole).toString());
  if (port_ != nullptr)
    port_->setText(QString::number(address_->itemData(index, kPortRole).toInt()));
}

void TBoardList::Stop() {
  if (cancel_) cancel_->Cancel("the window was closed");
  if (thread_.joinable()) thread_.join();
}

}  // namespace zelkora
