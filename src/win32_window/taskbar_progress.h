#pragma once

#include <windows.h>

#include <shobjidl.h>

namespace zelkora::win32 {

// The window's taskbar button as a second progress bar (ITaskbarList3): turning while a run
// waits for its board, the percentage during the transfer, red after a run that did not
// update, nothing otherwise. Where the system has no such interface nothing is shown and
// nothing fails. The button gives nothing back to read, so the state last set is kept.
class TTaskbarProgress {
 public:
  TTaskbarProgress() = default;
  ~TTaskbarProgress();
  TTaskbarProgress(const TTaskbarProgress&) = delete;
  TTaskbarProgress& operator=(const TTaskbarProgress&) = delete;

  // Creates the taskbar object for the window and shows the state at once: no waiting for
  // the button's TaskbarButtonCreated, which not every system sends. For tests,
  // ZELKORA_FLASH_TEST_NO_TASKBAR set stands for a system without the interface.
  void Attach(HWND window);
  // The message the taskbar sends when it has made the button (again, after a restart of the
  // shell); 0 where it cannot be registered.
  UINT ButtonCreatedMessage() const { return button_created_; }
  // The button was made: it takes the state again.
  void ButtonCreated() { Apply(); }

  void Waiting();
  void Transfer(int position, int max);
  void Failed();
  void Clear();

  bool Present() const { return taskbar_ != nullptr; }
  TBPFLAG State() const { return state_; }
  int Percent() const;

 private:
  void Set(TBPFLAG state, ULONGLONG done, ULONGLONG total);
  void Apply();

  HWND window_ = nullptr;
  ITaskbarList3* taskbar_ = nullptr;
  bool com_ = false;  // this object initialised COM on the window's thread
  UINT button_created_ = 0;
  TBPFLAG state_ = TBPF_NOPROGRESS;
  ULONGLONG done_ = 0;
  ULONGLONG total_ = 100;
};

}  // namespace zelkora::win32
