#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "frontend/board_choice.h"
#include "net/cancel_token.h"

namespace zelkora {

// The address field's list of boards: filled by a browse on a thread of its own, started at
// once and again whenever the list opens (unless one is still going on). Picking a board puts
// its address into the field and its update port into the port field; typing works as in a
// plain input. With no board to show the list holds one line that tells why (searching, or
// none found), which cannot be picked, so the list opens in every state.
class TBoardList : public QObject {
 public:
  TBoardList(QComboBox* address, QLineEdit* port, TBoardBrowse browse);
  ~TBoardList() override;  // ends a browse still going on and waits for its thread

  // Starts a browse unless one goes on; nothing without a browse function.
  void Browse();
  bool Browsing() const { return thread_.joinable(); }
  // The name of the board last picked from the list when the address is still its address;
  // empty otherwise.
  std::string NameOf(std::string_view address) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Show(int browse, std::vector<TBoardChoice> boards);
  // Puts the boards, or the line that stands for the list's state, into the list.
  void Fill();
  void Pick(int index);
  void Stop();

  QPointer<QComboBox> address_;
  QPointer<QLineEdit> port_;
  TBoardBrowse browse_;
  std::thread thread_;
  std::unique_ptr<TCancelToken> cancel_;
  int browse_count_ = 0;
  std::vector<TBoardChoice> boards_;  // what the last browse found
  std::optional<TBoardChoice> picked_;
};

}  // namespace zelkora
