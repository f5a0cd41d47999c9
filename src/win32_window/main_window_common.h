#pragma once

// What the main window's files share: its styles, its private messages, and the lookups of
// its controls in the stored layout.

#include <windows.h>

#include <string>
#include <string_view>

#include "net/utf16_win32.h"
#include "win32_window/main_window.h"

// Windows 8.1's message, declared by newer headers only.
#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

namespace zelkora::win32 {

inline constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
inline constexpr DWORD kChildStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
inline constexpr UINT kRunEventsMessage = WM_APP + 1;  // the run has queued events
inline constexpr UINT kBoardsMessage = WM_APP + 2;     // a board browse has ended
inline constexpr UINT kPickBoardMessage = WM_APP + 3;  // wparam: the list's index
inline constexpr UINT_PTR kFrontTimer = 1;             // looks whether the window came to the front

inline int IndexOf(TControlId id) {
  return static_cast<int>(id) - static_cast<int>(kControls[0].id);
}

inline const TControlLayout<TControlId>& PanelLayout() {
  return LayoutOf(TControlId::pnlTop);
}

inline bool OnPanel(const TControlLayout<TControlId>& layout) {
  return layout.id != TControlId::pnlTop && layout.id != TControlId::mmoLog;
}

inline bool SizesItself(TControlKind kind) {
  return kind == TControlKind::Label || kind == TControlKind::CheckBox;
}

inline void SetWindowUtf8(HWND control, std::string_view utf8) {
  ::SetWindowTextW(control, Utf16(utf8).c_str());
}

inline std::wstring WindowText(HWND window) {
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
  const int got = ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
  return text;
}

}  // namespace zelkora::win32
