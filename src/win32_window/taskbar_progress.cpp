#include "win32_window/taskbar_progress.h"

#include <algorithm>

namespace zelkora::win32 {

namespace {

bool TestWithoutTaskbar() {
  return ::GetEnvironmentVariableW(L"ZELKORA_FLASH_TEST_NO_TASKBAR", nullptr, 0) > 0;
}

}  // namespace

TTaskbarProgress::~TTaskbarProgress() {
  if (taskbar_ != nullptr) taskbar_->Release();
  if (com_) ::CoUninitialize();
}

void TTaskbarProgress::Attach(HWND window) {
  window_ = window;
  button_created_ = ::RegisterWindowMessageW(L"TaskbarButtonCreated");
  if (TestWithoutTaskbar()) return;
  // The taskbar object lives in the window's apartment; a thread that has COM in another
  // model keeps it.
  const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  com_ = SUCCEEDED(com);
  if (!com_ && com != RPC_E_CHANGED_MODE) return;
  ITaskbarList3* taskbar = nullptr;
  if (FAILED(::CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&taskbar)))) {
    return;
  }
  if (FAILED(taskbar->HrInit())) {
    taskbar->Release();
    return;
  }
  taskbar_ = taskbar;
  Apply();
}

void TTaskbarProgress::Waiting() {
  Set(TBPF_INDETERMINATE, 0, 100);
}

void TTaskbarProgress::Transfer(int position, int max) {
  max = std::max(0, max);
  position = std::clamp(position, 0, max);
  Set(TBPF_NORMAL, static_cast<ULONGLONG>(position), static_cast<ULONGLONG>(std::max(1, max)));
}

void TTaskbarProgress::Failed() {
  // Full, so that the red shows however far the run got.
  Set(TBPF_ERROR, 100, 100);
}

void TTaskbarProgress::Clear() {
  Set(TBPF_NOPROGRESS, 0, 100);
}

int TTaskbarProgress::Percent() const {
  return static_cast<int>(done_ * 100 / total_);
}

void TTaskbarProgress::Set(TBPFLAG state, ULONGLONG done, ULONGLONG total) {
  const bool same = state == state_ && done == done_ && total == total_;
  state_ = state;
  done_ = done;
  total_ = total;
  if (!same) Apply();
}

void TTaskbarProgress::Apply() {
  if (taskbar_ == nullptr || window_ == nullptr) return;
  // Refused calls (a button not made yet) change nothing: the state goes again when it is.
  taskbar_->SetProgressState(window_, state_);
  if (state_ == TBPF_NORMAL || state_ == TBPF_ERROR) {
    taskbar_->SetProgressValue(window_, done_, total_);
  }
}

}  // namespace zelkora::win32
