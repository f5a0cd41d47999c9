#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "frontend/board_choice.h"
#include "net/cancel_token.h"

namespace zelkora::win32 {

// Runs the board browse on a thread of its own, one browse at a time; when one has ended,
// wake is called (from that thread) and Take gives its boards. The window never waits for a
// browse, except to end it when it closes.
class TBoardBrowser {
 public:
  TBoardBrowser(TBoardBrowse browse, std::function<void()> wake)
      : browse_(std::move(browse)), wake_(std::move(wake)) {}
  ~TBoardBrowser() { Stop(); }
  TBoardBrowser(const TBoardBrowser&) = delete;
  TBoardBrowser& operator=(const TBoardBrowser&) = delete;

  // Starts a browse unless one is going on (or there is nothing to browse with).
  void Start();
  // Whether a browse is going on.
  bool Browsing() const;
  // The boards of the browse that ended last, once.
  std::optional<std::vector<TBoardChoice>> Take();
  // Cancels a browse going on and waits for its thread.
  void Stop();

 private:
  TBoardBrowse browse_;
  std::function<void()> wake_;
  std::thread thread_;
  std::unique_ptr<TCancelToken> cancel_;
  mutable std::mutex mutex_;
  bool browsing_ = false;
  std::optional<std::vector<TBoardChoice>> found_;
};

}  // namespace zelkora::win32
