#include "win32_window/board_browser.h"

#include <exception>
#include <utility>

namespace zelkora::win32 {

void TBoardBrowser::Start() {
  if (!browse_) return;
  {
    const std::lock_guard lock(mutex_);
    if (browsing_) return;
    browsing_ = true;
  }
  // Assigning over a joinable std::thread would terminate the program.
  if (thread_.joinable()) thread_.join();  // the last one has ended
  cancel_ = std::make_unique<TCancelToken>();
  thread_ = std::thread([this, &cancel = *cancel_] {
    std::vector<TBoardChoice> boards;
    try {
      boards = browse_(cancel);
    } catch (const std::exception&) {
      // A browse that fails finds nothing; the typed address still works.
    }
    {
      const std::lock_guard lock(mutex_);
      found_ = std::move(boards);
      browsing_ = false;
    }
    if (!cancel.Cancelled()) wake_();
  });
}

bool TBoardBrowser::Browsing() const {
  const std::lock_guard lock(mutex_);
  return browsing_;
}

std::optional<std::vector<TBoardChoice>> TBoardBrowser::Take() {
  const std::lock_guard lock(mutex_);
  return std::exchange(found_, std::nullopt);
}

void TBoardBrowser::Stop() {
  if (cancel_) cancel_->Cancel("the window was closed");
  if (thread_.joinable()) thread_.join();
}

}  // namespace zelkora::win32
