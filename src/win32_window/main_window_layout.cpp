#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "flash/exceptions.h"
#include "frontend/text_room.h"
#include "win32_window/main_window.h"
#include "win32_window/main_window_common.h"
#include "win32_window/window_dpi.h"

namespace zelkora::win32 {

namespace {

constexpr int kTextGap = 4;   // between a label's text and the next control
constexpr int kListRows = 8;  // the address list's height in rows

}  // namespace

HWND TfmMainFlash::CreateControl(const TControlLayout<TControlId>& layout, HWND parent) {
  const wchar_t* type = L"STATIC";
  DWORD style = kChildStyle;
  DWORD ex_style = 0;
  switch (layout.kind) {
    case TControlKind::Panel:
      type = kPanelClass;
      ex_style = WS_EX_CONTROLPARENT;  // tabbing goes through the panel's controls
      break;
    case TControlKind::Label:
      style |= SS_LEFT | SS_NOPREFIX | (layout.hand_cursor ? SS_NOTIFY : 0);
      break;
    case TControlKind::Image:
      style |= SS_BITMAP;
      break;
    case TControlKind::Edit:
      type = L"EDIT";
      style |= ES_AUTOHSCROLL | WS_TABSTOP;
      ex_style = WS_EX_CLIENTEDGE;
      break;
    case TControlKind::ComboBox:
      // Typed in as an edit; the list only offers values.
      type = L"COMBOBOX";
      style |= CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP;
      break;
    case TControlKind::CheckBox:
      type = L"BUTTON";
      style |= BS_AUTOCHECKBOX | WS_TABSTOP;
      break;
    case TControlKind::Button:
      type = L"BUTTON";
      style |= BS_PUSHBUTTON | WS_TABSTOP;  // not the default button: Enter starts no run
      break;
    case TControlKind::ProgressBar:
      type = PROGRESS_CLASSW;
      break;
    case TControlKind::Memo:
      type = L"EDIT";
      style |=
          ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | ES_NOHIDESEL | WS_VSCROLL | WS_TABSTOP;
      break;
  }
  // Placed and sized at the window's DPI by LayOut.
  const HWND control = ::CreateWindowExW(
      ex_style, type, L"", style, Scaled(layout.left, dpi_), Scaled(layout.top, dpi_),
      Scaled(layout.width, dpi_), Scaled(layout.height, dpi_), parent,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(layout.id)), instance_, nullptr);
  if (control == nullptr) throw Exception("Cannot create the window's controls");
  controls_[static_cast<std::size_t>(IndexOf(layout.id))] = control;

  switch (layout.kind) {
    case TControlKind::Label:
      SetWindowUtf8(control, layout.text);
      if (layout.hand_cursor) {
        ::SetWindowSubclass(control, LinkProc, 0, reinterpret_cast<DWORD_PTR>(this));
      }
      break;
    case TControlKind::Edit:
    case TControlKind::ComboBox:
    case TControlKind::Button:
      SetWindowUtf8(control, layout.text);
      break;
    case TControlKind::CheckBox:
      SetWindowUtf8(control, layout.text);
      ::SendMessageW(control, BM_SETCHECK, layout.checked ? BST_CHECKED : BST_UNCHECKED, 0);
      break;
    case TControlKind::ProgressBar:
      ::SendMessageW(control, PBM_SETRANGE32, 0, layout.range_max);
      ::SendMessageW(control, PBM_SETPOS, 0, 0);
      break;
    case TControlKind::Memo: {
      ::SendMessageW(control, EM_SETLIMITTEXT, 0, 0);  // the log has no size limit
      std::wstring text;
      AppendShownLine(text, Utf16(layout.text));
      ::SetWindowTextW(control, text.c_str());
      ::SetWindowSubclass(control, MemoProc, 0, reinterpret_cast<DWORD_PTR>(this));
      break;
    }
    case TControlKind::Image:
    case TControlKind::Panel:
      break;
  }
  return control;
}

void TfmMainFlash::LayOut() {
  // Every control at its stored place and size at the window's DPI, in the fonts of that DPI;
  // labels and check boxes at their text's size.
  std::vector<const TControlLayout<TControlId>*> placed;
  std::vector<TPlacedControl> rects;
  for (const auto& layout : kControls) {
    const HWND control = Control(layout.id);
    HFONT font = layout.bold ? link_font_ : font_;
    if (layout.kind == TControlKind::Memo) font = memo_font_;
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    const int left = Scaled(layout.left, dpi_);
    const int top = Scaled(layout.top, dpi_);
    const int width = Scaled(layout.width, dpi_);
    const int height = Scaled(layout.height, dpi_);
    ::SetWindowPos(control, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    if (layout.kind == TControlKind::Image) {
      // The control takes the picture's size.
      ::SendMessageW(control, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(logo_));
    }
    if (layout.kind == TControlKind::ComboBox) SizeComboBox(control, width, height);
    if (SizesItself(layout.kind)) SizeToText(control, layout);
    if (!OnPanel(layout)) continue;
    RECT now{};
    ::GetWindowRect(control, &now);
    placed.push_back(&layout);
    rects.push_back(
        {{left, top, now.right - now.left, now.bottom - now.top}, SizesItself(layout.kind)});
  }
  // A text wider in this font than the stored layout allowed for moves the fields to its
  // right instead of being covered.
  const std::vector<int> lefts = LeftsWithRoomForText(rects, Scaled(kTextGap, dpi_));
  for (std::size_t i = 0; i < placed.size(); ++i) {
    if (lefts[i] == rects[i].rect.left) continue;
    ::SetWindowPos(Control(placed[i]->id), nullptr, lefts[i], rects[i].rect.top, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  RECT client;
  ::GetClientRect(window_, &client);
  Arrange(client.right, client.bottom);
  ::InvalidateRect(window_, nullptr, TRUE);
}

void TfmMainFlash::SizeComboBox(HWND combo, int width, int height) {
  // A drop-down combo box's height is that of its list too; its closed height follows from
  // its selection field's, which is set so that it has the stored height.
  ::SetWindowPos(combo, nullptr, 0, 0, width, height * (kListRows + 1),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  SizeBoardList();
  for (int attempt = 0; attempt < 2; ++attempt) {
    RECT closed{};
    ::GetWindowRect(combo, &closed);
    const int difference = height - (closed.bottom - closed.top);
    if (difference == 0) break;
    const LRESULT field = ::SendMessageW(combo, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
    if (field == CB_ERR || field + difference <= 0) break;
    ::SendMessageW(combo, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), field + difference);
  }
}

void TfmMainFlash::SizeBoardList() {
  // The dropped list is as wide as its longest line in its font: a board's line ("name
  // address:port (password)") cut short would hide the address of a board with a long name.
  const HWND combo = Control(TControlId::edTargetTcpIp);
  const HDC dc = ::GetDC(combo);
  const HGDIOBJ old =
      ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(combo, WM_GETFONT, 0, 0)));
  int widest = 0;
  for (const std::wstring& line : list_lines_) {
    SIZE extent{};
    ::GetTextExtentPoint32W(dc, line.c_str(), static_cast<int>(line.size()), &extent);
    widest = std::max<int>(widest, extent.cx);
  }
  ::SelectObject(dc, old);
  ::ReleaseDC(combo, dc);
  const auto metric = [&](int index) {
    return ::MulDiv(::GetSystemMetrics(index), dpi_, SystemDpi());
  };
  // The list's frame, the gap before and after a line, and its scroll bar when it has one.
  int width = widest + 2 * metric(SM_CXEDGE) + Scaled(4, dpi_);
  if (list_lines_.size() > static_cast<std::size_t>(kListRows)) width += metric(SM_CXVSCROLL);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (::GetMonitorInfoW(::MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor)) {
    width = std::min<int>(width, monitor.rcMonitor.right - monitor.rcMonitor.left);
  }
  // Never narrower than the field, which the combo box keeps to on its own.
  ::SendMessageW(combo, CB_SETDROPPEDWIDTH, static_cast<WPARAM>(width), 0);
}

void TfmMainFlash::SizeToText(HWND control, const TControlLayout<TControlId>& layout) {
  // Labels and check boxes take the size their text needs in the font they show it in, so
  // that no text is cut whatever the platform's default font.
  const HDC dc = ::GetDC(control);
  const HGDIOBJ old = ::SelectObject(dc, layout.bold ? link_font_ : font_);
  const std::wstring text = Utf16(layout.text);
  SIZE extent{};
  ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
  ::SelectObject(dc, old);
  ::ReleaseDC(control, dc);
  int width = extent.cx;
  int height = extent.cy;
  if (layout.kind == TControlKind::CheckBox) {
    // The box, the gap the control leaves after it, the text, and room for the focus frame.
    width += ::MulDiv(::GetSystemMetrics(SM_CXMENUCHECK), dpi_, SystemDpi()) + Scaled(8, dpi_);
    height = std::max<int>(Scaled(layout.height, dpi_),
                           std::max<LONG>(extent.cy, Scaled(13, dpi_)) + Scaled(4, dpi_));
  }
  ::SetWindowPos(control, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TfmMainFlash::Arrange(int client_width, int client_height) {
  if (Control(TControlId::mmoLog) == nullptr) return;  // still being created
  const int panel_height = Scaled(PanelLayout().height, dpi_);
  const int bar_height = Scaled(LayoutOf(TControlId::pbr).height, dpi_);
  // The bevel is the system's one-pixel edge at every DPI.
  const int bevel = kWindowLayout.panel_bevel;
  ::SetWindowPos(Control(TControlId::pnlTop), nullptr, 0, 0, client_width, panel_height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  ::SetWindowPos(Control(TControlId::pbr), nullptr, bevel, panel_height - bevel - bar_height,
                 std::max(0, client_width - 2 * bevel), bar_height, SWP_NOZORDER | SWP_NOACTIVATE);
  ::SetWindowPos(Control(TControlId::mmoLog), nullptr, 0, panel_height, client_width,
                 std::max(0, client_height - panel_height), SWP_NOZORDER | SWP_NOACTIVATE);
}

void TfmMainFlash::OnDpiChanged(int dpi, const RECT* suggested) {
  if (dpi <= 0) return;
  RECT frame{};
  if (suggested != nullptr) {
    frame = *suggested;
  } else {
    // Sent without the system's rectangle: the client area takes the new scale where it is.
    RECT client{};
    ::GetClientRect(window_, &client);
    ::GetWindowRect(window_, &frame);
    RECT wanted{0, 0, ::MulDiv(client.right, dpi, dpi_), ::MulDiv(client.bottom, dpi, dpi_)};
    ::AdjustWindowRectEx(&wanted, kWindowStyle, FALSE, 0);
    frame.right = frame.left + wanted.right - wanted.left;
    frame.bottom = frame.top + wanted.bottom - wanted.top;
  }
  dpi_ = dpi;
  // The old fonts go once no control shows them any more.
  const HFONT old_fonts[] = {std::exchange(font_, nullptr), std::exchange(link_font_, nullptr),
                             std::exchange(memo_font_, nullptr)};
  CreateFonts();
  LoadLogo();
  ::SetWindowPos(window_, nullptr, frame.left, frame.top, frame.right - frame.left,
                 frame.bottom - frame.top, SWP_NOZORDER | SWP_NOACTIVATE);
  LayOut();
  for (const HFONT font : old_fonts) {
    if (font != nullptr) ::DeleteObject(font);
  }
}

void TfmMainFlash::Show(int show_command) {
  ::ShowWindow(window_, show_command);
  ::UpdateWindow(window_);
  ::SetFocus(focus_);
}

}  // namespace zelkora::win32
