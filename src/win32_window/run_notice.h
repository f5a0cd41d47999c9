#pragma once

#include <windows.h>

#include <shellapi.h>

#include <string_view>

namespace zelkora::win32 {

// The notice of a run that ended while the window was not in front, in the notification
// area: the program's icon with a balloon that says how the run ended. A click on either
// brings the window to the front; the icon goes with its balloon, or when the window is
// activated. Where the system has no notification area nothing is shown and nothing fails.
// The notice has a hidden window of its own (for the icon's messages), whose text is the last
// notice's.
class TRunNotice {
 public:
  TRunNotice(HINSTANCE instance, HWND owner) : instance_(instance), owner_(owner) {}
  ~TRunNotice();
  TRunNotice(const TRunNotice&) = delete;
  TRunNotice& operator=(const TRunNotice&) = delete;

  void Show(std::string_view title, std::string_view text, bool failed);
  void Hide();
  int Shown() const { return shown_; }

 private:
  static LRESULT CALLBACK NoticeProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  NOTIFYICONDATAW IconData() const;
  void BringOwnerToFront() const;

  HINSTANCE instance_;
  HWND owner_;
  HWND window_ = nullptr;
  HICON icon_ = nullptr;
  bool on_screen_ = false;
  int shown_ = 0;  // notices shown in this session
};

}  // namespace zelkora::win32
