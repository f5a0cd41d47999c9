// How a run's end shows beyond the log: the bar's state, the taskbar button, and for a run
// that ended while the window was not in front, the flashing button and a notice.
#include <windows.h>

#include <commctrl.h>
#include <uxtheme.h>

#include "frontend/board_choice.h"
#include "frontend/run_verdict_text.h"
#include "win32_window/main_window.h"
#include "win32_window/main_window_common.h"
#include "win32_window/shown_state.h"

namespace zelkora::win32 {

namespace {

constexpr UINT kFrontLookMs = 250;
constexpr COLORREF kErrorRed = RGB(0xCC, 0x22, 0x22);

}  // namespace

void TfmMainFlash::ShowRunEnd(const TFlashOutcome& outcome) {
  const bool updated = outcome.result == TFlashResult::Updated;
  SetBarState(updated ? PBST_NORMAL : PBST_ERROR);
  if (updated) {
    taskbar_.Clear();
  } else {
    taskbar_.Failed();
  }
  if (InFront()) return;
  // Left behind another window or minimised: the button flashes until the window is
  // activated, and one notice says how the run ended.
  FLASHWINFO flash{sizeof flash, window_, FLASHW_TRAY | FLASHW_TIMERNOFG, 0, 0};
  ::FlashWindowEx(&flash);
  flashing_ = true;
  // A window that stayed its thread's active one comes to the front without a word of it.
  ::SetTimer(window_, kFrontTimer, kFrontLookMs, nullptr);
  notice_->Show(
      kWindowLayout.caption,
      RunVerdictText(outcome, BoardNamedAt(run_board_name_, run_address_), last_run_line_),
      !updated);
}

bool TfmMainFlash::InFront() const {
  if (::IsIconic(window_)) return false;
  const HWND front = ::GetForegroundWindow();
  // The window's own prompts count as the window.
  return front != nullptr && (front == window_ || ::GetAncestor(front, GA_ROOTOWNER) == window_);
}

void TfmMainFlash::Activated() {
  // A window becomes its thread's active one without coming to the front: only the front
  // counts.
  if (!InFront()) return;
  if (flashing_) {
    ::KillTimer(window_, kFrontTimer);
    FLASHWINFO stop{sizeof stop, window_, FLASHW_STOP, 0, 0};
    ::FlashWindowEx(&stop);
    flashing_ = false;
  }
  if (notice_) notice_->Hide();
}

void TfmMainFlash::SetBarState(int state) {
  bar_state_ = state;
  const HWND bar = Control(TControlId::pbr);
  ::SendMessageW(bar, PBM_SETSTATE, static_cast<WPARAM>(state), 0);
  // Without visual styles the state has no colour of its own, and a bar that does not keep
  // it (Wine's) draws it as the normal one: such a bar shows red in the classic look.
  const bool red = state == PBST_ERROR;
  const bool unthemed = red && ::SendMessageW(bar, PBM_GETSTATE, 0, 0) != state;
  if (unthemed != bar_unthemed_) {
    // Filled as the themed bar is, not in blocks.
    const LONG style = ::GetWindowLongW(bar, GWL_STYLE);
    ::SetWindowLongW(bar, GWL_STYLE, unthemed ? style | PBS_SMOOTH : style & ~PBS_SMOOTH);
    ::SetWindowTheme(bar, unthemed ? L" " : nullptr, unthemed ? L" " : nullptr);
    bar_unthemed_ = unthemed;
  }
  ::SendMessageW(bar, PBM_SETBARCOLOR, 0, static_cast<LPARAM>(red ? kErrorRed : CLR_DEFAULT));
}

LRESULT TfmMainFlash::ShownState(WPARAM part) const {
  switch (static_cast<TShownPart>(part)) {
    case TShownPart::BarState:
      return bar_state_;
    case TShownPart::TaskbarState:
      return taskbar_.Present() ? static_cast<LRESULT>(taskbar_.State()) : kNoTaskbar;
    case TShownPart::TaskbarPercent:
      return taskbar_.Percent();
    case TShownPart::Flashing:
      return flashing_ ? 1 : 0;
    case TShownPart::Notices:
      return notice_ ? notice_->Shown() : 0;
    case TShownPart::Running:
      return Running() ? 1 : 0;
  }
  return 0;
}

}  // namespace zelkora::win32
