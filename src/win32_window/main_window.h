#pragma once

#include <windows.h>

#include <shellapi.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "frontend/board_choice.h"
#include "frontend/password_memory.h"
#include "frontend/run_events.h"
#include "frontend/saved_inputs.h"
#include "net/cancel_token.h"
#include "win32_window/board_browser.h"
#include "win32_window/log_memo.h"
#include "win32_window/run_notice.h"
#include "win32_window/taskbar_progress.h"
#include "win32_window/tfm_main_flash_layout.h"  // generated from the stored layout

namespace zelkora::win32 {

inline constexpr wchar_t kMainWindowClass[] = L"TfmMainFlash";
inline constexpr wchar_t kPanelClass[] = L"TPanel";

// The main window on Win32: its controls are the system's own, laid out from the stored
// layout at the monitor's DPI. A flash run goes on a worker thread of its own; the window's
// thread shows what it reports and goes on taking messages, dropping input to the controls
// until the run has ended. How it ended shows on the bar and the taskbar button, and, when it
// ended while the window was not in front, as a flashing button and a notice.
class TfmMainFlash final {
 public:
  // browse: how the address list finds boards; empty for none.
  TfmMainFlash(HINSTANCE instance, TBoardBrowse browse);
  ~TfmMainFlash();
  TfmMainFlash(const TfmMainFlash&) = delete;
  TfmMainFlash& operator=(const TfmMainFlash&) = delete;

  HWND Handle() const { return window_; }
  HWND Control(TControlId id) const;
  void Show(int show_command);
  bool Running() const { return worker_.joinable(); }
  // Input that a run in progress keeps from the controls: keys and clicks inside the window.
  // Moving, minimising, restoring and closing it stay possible.
  bool DropsInput(const MSG& message) const;

  void btnFlashClick();
  void btnFilenameClick();
  void lbWwwClick();
  void mniCopyClick();
  void mniClearClick();

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK PanelProc(HWND panel, UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK MemoProc(HWND memo, UINT message, WPARAM wparam, LPARAM lparam,
                                   UINT_PTR id, DWORD_PTR self);
  static LRESULT CALLBACK LinkProc(HWND label, UINT message, WPARAM wparam, LPARAM lparam,
                                   UINT_PTR id, DWORD_PTR self);

  void Create();
  void Release();
  LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam);
  void OnCommand(TControlId id, int code);
  void CreateFonts();
  void FreeFonts();
  void LoadLogo();
  void CreateControls();
  HWND CreateControl(const TControlLayout<TControlId>& layout, HWND parent);
  void LayOut();
  void SizeToText(HWND control, const TControlLayout<TControlId>& layout);
  void SizeComboBox(HWND combo, int width, int height);
  void SizeBoardList();
  void Arrange(int client_width, int client_height);
  void OnDpiChanged(int dpi, const RECT* suggested);
  void ShowLogMenu(LPARAM at);
  std::string EditText(TControlId id) const;
  bool Checked(TControlId id) const;
  void SetChecked(TControlId id, bool checked);
  void SetText(TControlId id, const std::string& utf8);

  TSavedInputs Inputs() const;
  void ShowInputs(const TSavedInputs& inputs);
  void StoreInputsNow();

  void TakeRunEvents();
  void ShowPasswordPrompt(const std::string& device_address);
  void EndRun(const TFlashOutcome& outcome);
  void ShowRunEnd(const TFlashOutcome& outcome);
  void CancelRun();
  void SetProgress(int position, int max);
  void SetBarState(int state);
  bool InFront() const;
  void Activated();
  LRESULT ShownState(WPARAM part) const;

  void StartBrowse();
  void ShowBoards(std::vector<TBoardChoice> boards);
  void ShowBoardList();
  void PickBoard(int index);
  void TakeDroppedFile(HDROP drop);

  HINSTANCE instance_;
  HWND window_ = nullptr;
  int dpi_ = 96;
  std::array<HWND, std::size(kControls)> controls_{};
  HFONT font_ = nullptr;
  HFONT link_font_ = nullptr;
  HFONT memo_font_ = nullptr;
  HBRUSH white_ = nullptr;
  HBITMAP logo_ = nullptr;
  HMENU ppm_ = nullptr;
  HWND focus_ = nullptr;  // the control that had the focus when the window was left
  TLogMemo log_memo_;
  TPasswordMemory passwords_;

  // The run going on, if any: its worker, and its bridge to this thread with its token.
  std::thread worker_;
  std::unique_ptr<TRunEvents> events_;
  std::string asked_address_;   // the address the run's password was asked for
  std::string run_address_;     // the address the run is for, and the name of the board there
  std::string run_board_name_;  // when it was picked from the list by it
  std::string last_run_line_;   // the run's last log line so far
  bool taking_events_ = false;
  bool closing_ = false;  // the window goes once the run has ended

  // How the last run ended, beyond the log: kept, since neither the bar (under Wine) nor the
  // button gives it back.
  TTaskbarProgress taskbar_;
  std::unique_ptr<TRunNotice> notice_;
  int bar_state_ = 1;          // PBST_NORMAL
  bool bar_unthemed_ = false;  // drawn in the classic look, to show the error state
  bool flashing_ = false;

  TBoardBrowser browser_;
  std::vector<TBoardChoice> boards_;      // in the address list's order
  std::vector<std::wstring> list_lines_;  // the list's lines as shown
  std::optional<TBoardChoice> picked_;    // the board last picked from the list
  std::wstring field_before_pick_;        // the field's text before the list's line went in
};

// The layout row of a control.
const TControlLayout<TControlId>& LayoutOf(TControlId id);

// Takes the mouse and key input that queued up while the thread was busy.
void DiscardQueuedInput();

}  // namespace zelkora::win32
