#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <memory>
#include <thread>
#include <vector>

#include "frontend/board_choice.h"
#include "net/cancel_token.h"

namespace zelkora {

// The address field's list of boards: filled by a browse on a thread of its own, started at
// once and again whenever the list opens (unless one is still going on). Picking a board puts
// its address into the field and its update port into the port field; typing works as in a
// plain input.
class TBoardList : public QObject {
 public:
  TBoardList(QComboBox* address, QLineEdit* port, TBoardBrowse browse);
  ~TBoardList() override;  // ends a browse still going on and waits for its thread

  // Starts a browse unless one goes on; nothing without a browse function.
  void Browse();
  bool Browsing() const { return thread_.joinable(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Show(int browse, const std::vector<TBoardChoice>& boards);
  void Pick(int index);
  void Stop();

  QPointer<QComboBox> address_;
  QPointer<QLineEdit> port_;
  TBoardBrowse browse_;
  std::thread thread_;
  std::unique_ptr<TCancelToken> cancel_;
  int browse_count_ = 0;
};

}  // namespace zelkora
