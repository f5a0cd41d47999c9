#include "win32_window/main_window.h"

#include <commctrl.h>
#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>

#include "flash/exceptions.h"
#include "flash/flash_run.h"
#include "frontend/firewall_follow_up.h"
#include "win32_window/error_report.h"
#include "win32_window/firewall_offer.h"
#include "win32_window/text_convert.h"
#include "win32_window/window_placement.h"

namespace zelkora::win32 {

namespace {

constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr DWORD kChildStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
constexpr COLORREF kWhite = RGB(255, 255, 255);

int IndexOf(TControlId id) {
  return static_cast<int>(id) - static_cast<int>(kControls[0].id);
}

const TControlLayout<TControlId>& PanelLayout() {
  return LayoutOf(TControlId::pnlTop);
}

bool OnPanel(const TControlLayout<TControlId>& layout) {
  return layout.id != TControlId::pnlTop && layout.id != TControlId::mmoLog;
}

void SetText(HWND control, std::string_view utf8) {
  ::SetWindowTextW(control, Wide(utf8).c_str());
}

void RegisterClassOnce(HINSTANCE instance, const wchar_t* name, WNDPROC procedure, UINT style,
                       HBRUSH background, bool with_icon) {
  WNDCLASSEXW known{};
  known.cbSize = sizeof known;
  if (::GetClassInfoExW(instance, name, &known)) return;
  WNDCLASSEXW type{};
  type.cbSize = sizeof type;
  type.style = style;
  type.lpfnWndProc = procedure;
  type.hInstance = instance;
  type.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  type.hbrBackground = background;
  type.lpszClassName = name;
  if (with_icon) {
    type.hIcon = static_cast<HICON>(
        ::LoadImageW(instance, L"MAINICON", IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
    type.hIconSm = static_cast<HICON>(::LoadImageW(instance, L"MAINICON", IMAGE_ICON,
                                                   ::GetSystemMetrics(SM_CXSMICON),
                                                   ::GetSystemMetrics(SM_CYSMICON), LR_SHARED));
  }
  if (::RegisterClassExW(&type) == 0) throw Exception("Cannot register the window class");
}

}  // namespace

const TControlLayout<TControlId>& LayoutOf(TControlId id) {
  return kControls[IndexOf(id)];
}

void DiscardQueuedInput() {
  MSG message;
  const UINT ranges[][2] = {{WM_KEYFIRST, WM_KEYLAST},
                            {WM_MOUSEFIRST, WM_MOUSELAST},
                            {WM_NCMOUSEMOVE, WM_NCMBUTTONDBLCLK},
                            {WM_NCXBUTTONDOWN, WM_NCXBUTTONDBLCLK}};
  for (const auto& range : ranges) {
    while (::PeekMessageW(&message, nullptr, range[0], range[1], PM_REMOVE | PM_NOYIELD)) {
    }
  }
}

TfmMainFlash::TfmMainFlash(HINSTANCE instance) : instance_(instance) {
  try {
    Create();
  } catch (...) {
    Release();  // a window that failed half-way leaves nothing behind
    throw;
  }
}

void TfmMainFlash::Create() {
  white_ = static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
  RegisterClassOnce(instance_, kMainWindowClass, WindowProc, 0, white_, true);
  RegisterClassOnce(instance_, kPanelClass, PanelProc, CS_HREDRAW | CS_VREDRAW, white_, false);

  // The platform's default font is the one of message boxes.
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  font_ = ::CreateFontIndirectW(&metrics.lfMessageFont);
  LOGFONTW link = metrics.lfMessageFont;
  link.lfWeight = FW_BOLD;
  link_font_ = ::CreateFontIndirectW(&link);
  // The log's fixed-pitch face, at the default size; the scalable one of the Courier design.
  LOGFONTW memo{};
  memo.lfHeight = metrics.lfMessageFont.lfHeight;
  memo.lfCharSet = DEFAULT_CHARSET;
  memo.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
  ::lstrcpynW(memo.lfFaceName, L"Courier New", LF_FACESIZE);
  memo_font_ = ::CreateFontIndirectW(&memo);

  logo_ =
      static_cast<HBITMAP>(::LoadImageW(instance_, L"LOGO", IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
  if (logo_ == nullptr) throw Exception("The window's logo is missing from the program file");

  const RECT frame = PlacedFrame(kWindowLayout.left, kWindowLayout.top, kWindowLayout.client_width,
                                 kWindowLayout.client_height, kWindowStyle, 0);
  const HWND created = ::CreateWindowExW(
      0, kMainWindowClass, Wide(kWindowLayout.caption).c_str(), kWindowStyle, frame.left, frame.top,
      frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance_, this);
  if (created == nullptr) throw Exception("Cannot create the main window");
  CreateControls();
  RECT client;
  ::GetClientRect(window_, &client);
  Arrange(client.right, client.bottom);
  focus_ = Control(TControlId::edFilename);

  ppm_ = ::CreatePopupMenu();
  for (const auto& item : kMenuItems) {
    ::AppendMenuW(ppm_, MF_STRING, static_cast<UINT_PTR>(item.id), Wide(item.text).c_str());
  }
}

TfmMainFlash::~TfmMainFlash() {
  Release();
}

void TfmMainFlash::Release() {
  if (window_ != nullptr) ::DestroyWindow(window_);
  if (ppm_ != nullptr) ::DestroyMenu(ppm_);
  ppm_ = nullptr;
  auto free = [](auto& object) {
    if (object != nullptr) ::DeleteObject(object);
    object = nullptr;
  };
  free(font_);
  free(link_font_);
  free(memo_font_);
  free(logo_);
}

HWND TfmMainFlash::Control(TControlId id) const {
  return controls_[static_cast<std::size_t>(IndexOf(id))];
}

void TfmMainFlash::CreateControls() {
  const HWND panel = CreateControl(PanelLayout(), window_);
  // The tab order is the order of creation: first the stops in their order, then the rest.
  for (const TControlId id : kTabOrder) {
    const auto& layout = LayoutOf(id);
    if (OnPanel(layout)) CreateControl(layout, panel);
  }
  for (const auto& layout : kControls) {
    if (OnPanel(layout) && Control(layout.id) == nullptr) CreateControl(layout, panel);
  }
  CreateControl(LayoutOf(TControlId::mmoLog), window_);
  log_memo_ = TLogMemo(Control(TControlId::mmoLog));
}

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
  const HWND control = ::CreateWindowExW(
      ex_style, type, L"", style, layout.left, layout.top, layout.width, layout.height, parent,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(layout.id)), instance_, nullptr);
  if (control == nullptr) throw Exception("Cannot create the window's controls");
  controls_[static_cast<std::size_t>(IndexOf(layout.id))] = control;

  HFONT font = layout.bold ? link_font_ : font_;
  if (layout.kind == TControlKind::Memo) font = memo_font_;
  ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);

  switch (layout.kind) {
    case TControlKind::Label:
      SetText(control, layout.text);
      SizeToText(control, layout);
      if (layout.hand_cursor) {
        ::SetWindowSubclass(control, LinkProc, 0, reinterpret_cast<DWORD_PTR>(this));
      }
      break;
    case TControlKind::Image:
      // The control takes the picture's size.
      ::SendMessageW(control, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(logo_));
      break;
    case TControlKind::Edit:
    case TControlKind::Button:
      SetText(control, layout.text);
      break;
    case TControlKind::CheckBox:
      SetText(control, layout.text);
      ::SendMessageW(control, BM_SETCHECK, layout.checked ? BST_CHECKED : BST_UNCHECKED, 0);
      SizeToText(control, layout);
      break;
    case TControlKind::ProgressBar:
      ::SendMessageW(control, PBM_SETRANGE32, 0, layout.range_max);
      ::SendMessageW(control, PBM_SETPOS, 0, 0);
      break;
    case TControlKind::Memo: {
      ::SendMessageW(control, EM_SETLIMITTEXT, 0, 0);  // the log has no size limit
      std::wstring text;
      AppendShownLine(text, Wide(layout.text));
      ::SetWindowTextW(control, text.c_str());
      ::SetWindowSubclass(control, MemoProc, 0, reinterpret_cast<DWORD_PTR>(this));
      break;
    }
    case TControlKind::Panel:
      break;
  }
  return control;
}

void TfmMainFlash::SizeToText(HWND control, const TControlLayout<TControlId>& layout) {
  // Labels and check boxes take the size their text needs in the font they show it in, so
  // that no text is cut whatever the platform's default font.
  const HDC dc = ::GetDC(control);
  const HGDIOBJ old = ::SelectObject(dc, layout.bold ? link_font_ : font_);
  const std::wstring text = Wide(layout.text);
  SIZE extent{};
  ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
  ::SelectObject(dc, old);
  ::ReleaseDC(control, dc);
  int width = extent.cx;
  int height = extent.cy;
  if (layout.kind == TControlKind::CheckBox) {
    // The box, the gap the control leaves after it, the text, and room for the focus frame.
    width += ::GetSystemMetrics(SM_CXMENUCHECK) + 8;
    height = std::max<int>(layout.height, std::max<LONG>(extent.cy, 13) + 4);
  }
  ::SetWindowPos(control, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TfmMainFlash::Arrange(int client_width, int client_height) {
  const auto& panel = PanelLayout();
  const auto& bar = LayoutOf(TControlId::pbr);
  const int bevel = kWindowLayout.panel_bevel;
  ::SetWindowPos(Control(TControlId::pnlTop), nullptr, 0, 0, client_width, panel.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  ::SetWindowPos(Control(TControlId::pbr), nullptr, bevel, panel.height - bevel - bar.height,
                 std::max(0, client_width - 2 * bevel), bar.height, SWP_NOZORDER | SWP_NOACTIVATE);
  ::SetWindowPos(Control(TControlId::mmoLog), nullptr, 0, panel.height, client_width,
                 std::max(0, client_height - panel.height), SWP_NOZORDER | SWP_NOACTIVATE);
}

void TfmMainFlash::Show(int show_command) {
  ::ShowWindow(window_, show_command);
  ::UpdateWindow(window_);
  ::SetFocus(focus_);
}

std::string TfmMainFlash::EditText(TControlId id) const {
  const HWND edit = Control(id);
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(edit)) + 1, L'\0');
  const int got = ::GetWindowTextW(edit, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
  return Utf8(text);
}

std::string TfmMainFlash::InputText(FlashInput input) {
  switch (input) {
    case FlashInput::ImageFile:
      return EditText(TControlId::edFilename);
    case FlashInput::DeviceAddress:
      return EditText(TControlId::edTargetTcpIp);
    case FlashInput::DevicePort:
      return EditText(TControlId::edTargetPort);
    case FlashInput::LocalPortText:
      return EditText(TControlId::edPortLocal);
  }
  return {};
}

bool TfmMainFlash::InputChecked(FlashCheck check) {
  switch (check) {
    case FlashCheck::RandomLocalPort:
      return ::SendMessageW(Control(TControlId::cbxPortLocalRandom), BM_GETCHECK, 0, 0) ==
             BST_CHECKED;
    case FlashCheck::Verbose:
      return ::SendMessageW(Control(TControlId::cbxVerbose), BM_GETCHECK, 0, 0) == BST_CHECKED;
    case FlashCheck::FilesystemImage:
      return false;  // the window sends firmware only
  }
  return false;
}

// The run holds the thread, so each change is painted at once: the window handles no input
// meanwhile, but the user sees the run go on.
void TfmMainFlash::SetLocalPortText(const std::string& text) {
  const HWND edit = Control(TControlId::edPortLocal);
  SetText(edit, text);
  ::UpdateWindow(edit);
}

void TfmMainFlash::SetProgressPosition(int position) {
  const HWND bar = Control(TControlId::pbr);
  const int max = static_cast<int>(::SendMessageW(bar, PBM_GETRANGE, FALSE, 0));
  position = std::clamp(position, 0, std::max(0, max));
  // With visual styles the bar creeps towards a higher position but jumps to a lower one:
  // going one past and back shows the position at once.
  if (position < max) {
    ::SendMessageW(bar, PBM_SETPOS, position + 1, 0);
    ::SendMessageW(bar, PBM_SETPOS, position, 0);
  } else {
    ::SendMessageW(bar, PBM_SETRANGE32, 0, max + 1);
    ::SendMessageW(bar, PBM_SETPOS, max + 1, 0);
    ::SendMessageW(bar, PBM_SETPOS, max, 0);
    ::SendMessageW(bar, PBM_SETRANGE32, 0, max);
  }
  ::UpdateWindow(bar);
}

void TfmMainFlash::SetProgressMax(int max) {
  ::SendMessageW(Control(TControlId::pbr), PBM_SETRANGE32, 0, std::max(0, max));
}

void TfmMainFlash::AppendLogLine(std::string_view line) {
  log_memo_.AppendLine(line);
  ::UpdateWindow(log_memo_.Handle());
}

std::optional<std::string> TfmMainFlash::DevicePassword(std::string_view device_address) {
  std::optional<std::string> password =
      AskDevicePassword(window_, device_address, passwords_.Last(device_address));
  if (password) passwords_.Keep(device_address, *password);
  return password;
}

void TfmMainFlash::btnFlashClick() {
  // Clicks and keys that arrive while the run holds the thread are not acted on afterwards:
  // a double click starts one run.
  struct DiscardInputAtEnd {
    ~DiscardInputAtEnd() { DiscardQueuedInput(); }
  } discard_input_at_end;
  ::RedrawWindow(window_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  TFlashRun run(*this);
  try {
    run.Execute();
  } catch (const EAbort&) {
    DiscardQueuedInput();  // an Enter typed during the run must not answer the offer
    FollowUpOnFirewall(window_, LoggedFailureOutcome(run.Failure(), run.LocalPort()),
                       InputChecked(FlashCheck::RandomLocalPort),
                       [this](std::string_view line) { AppendLogLine(line); });
    throw;
  }
}

void TfmMainFlash::lbWwwClick() {
  // The label shows the address without scheme and path. Whether it opened is not looked at.
  const std::wstring address = L"http://" + Wide(LayoutOf(TControlId::lbWww).text) + L"/";
  ::ShellExecuteW(window_, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void TfmMainFlash::mniCopyClick() {
  log_memo_.CopyToClipboard(window_);
}

void TfmMainFlash::mniClearClick() {
  log_memo_.Clear();
}

void TfmMainFlash::ShowLogMenu(LPARAM at) {
  const HWND memo = log_memo_.Handle();
  POINT point{GET_X_LPARAM(at), GET_Y_LPARAM(at)};
  if (at == -1) {  // from the keyboard: at the caret
    ::GetCaretPos(&point);
    ::ClientToScreen(memo, &point);
  }
  ::SetFocus(memo);
  const UINT chosen = static_cast<UINT>(::TrackPopupMenu(
      ppm_, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, point.x, point.y, 0, window_, nullptr));
  if (chosen == static_cast<UINT>(TMenuId::mniCopy)) mniCopyClick();
  if (chosen == static_cast<UINT>(TMenuId::mniClear)) mniClearClick();
}

LRESULT TfmMainFlash::OnMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND: {
      const auto id = static_cast<TControlId>(LOWORD(wparam));
      if (id == TControlId::btnFlash && HIWORD(wparam) == BN_CLICKED) {
        btnFlashClick();
        return 0;
      }
      if (id == TControlId::lbWww && HIWORD(wparam) == STN_CLICKED) {
        lbWwwClick();
        return 0;
      }
      break;
    }
    case WM_CTLCOLORSTATIC: {
      // Labels and check boxes show the panel's white; the web address is navy.
      const HDC dc = reinterpret_cast<HDC>(wparam);
      const HWND control = reinterpret_cast<HWND>(lparam);
      const auto& link = LayoutOf(TControlId::lbWww);
      if (control == Control(TControlId::lbWww) && link.colour >= 0) {
        ::SetTextColor(dc, static_cast<COLORREF>(link.colour));
      }
      ::SetBkColor(dc, kWhite);
      ::SetBkMode(dc, TRANSPARENT);
      return reinterpret_cast<LRESULT>(white_);
    }
    case WM_SIZE:
      Arrange(LOWORD(lparam), HIWORD(lparam));
      return 0;
    case WM_ACTIVATE:
      // Back in the window, the focus returns to the control that had it.
      if (LOWORD(wparam) == WA_INACTIVE) {
        const HWND focus = ::GetFocus();
        if (focus != nullptr && ::IsChild(window_, focus)) focus_ = focus;
      } else if (focus_ != nullptr) {
        ::SetFocus(focus_);
      }
      return 0;
    case WM_CLOSE:
      ::DestroyWindow(window_);
      return 0;
    case WM_DESTROY:
      ::PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return ::DefWindowProcW(window_, message, wparam, lparam);
}

LRESULT CALLBACK TfmMainFlash::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* self =
        static_cast<TfmMainFlash*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    self->window_ = window;
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<TfmMainFlash*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return ::DefWindowProcW(window, message, wparam, lparam);
  if (message == WM_NCDESTROY) {
    ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    self->window_ = nullptr;
    return ::DefWindowProcW(window, message, wparam, lparam);
  }
  try {
    return self->OnMessage(message, wparam, lparam);
  } catch (...) {
    THandlerFailures::Park(std::current_exception());
    return 0;
  }
}

LRESULT CALLBACK TfmMainFlash::PanelProc(HWND panel, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
      // The window handles what its controls report.
      return ::SendMessageW(::GetParent(panel), message, wparam, lparam);
    case WM_PAINT: {
      PAINTSTRUCT paint;
      const HDC dc = ::BeginPaint(panel, &paint);
      RECT edge;
      ::GetClientRect(panel, &edge);
      ::DrawEdge(dc, &edge, BDR_RAISEDOUTER, BF_RECT);
      ::EndPaint(panel, &paint);
      return 0;
    }
    default:
      break;
  }
  return ::DefWindowProcW(panel, message, wparam, lparam);
}

LRESULT CALLBACK TfmMainFlash::MemoProc(HWND memo, UINT message, WPARAM wparam, LPARAM lparam,
                                        UINT_PTR, DWORD_PTR self) {
  if (message == WM_CONTEXTMENU) {
    // The log's own menu takes the place of the edit's standard one.
    try {
      reinterpret_cast<TfmMainFlash*>(self)->ShowLogMenu(lparam);
    } catch (...) {
      THandlerFailures::Park(std::current_exception());
    }
    return 0;
  }
  if (message == WM_GETDLGCODE) {
    // Tab leaves the log as it leaves every other control; Enter still breaks a line.
    LRESULT code = ::DefSubclassProc(memo, message, wparam, lparam);
    const auto* key = reinterpret_cast<const MSG*>(lparam);
    if (key != nullptr && key->message == WM_KEYDOWN && key->wParam == VK_TAB) {
      code &= ~(DLGC_WANTTAB | DLGC_WANTALLKEYS);
    }
    return code;
  }
  if (message == WM_NCDESTROY) ::RemoveWindowSubclass(memo, MemoProc, 0);
  return ::DefSubclassProc(memo, message, wparam, lparam);
}

LRESULT CALLBACK TfmMainFlash::LinkProc(HWND label, UINT message, WPARAM wparam, LPARAM lparam,
                                        UINT_PTR, DWORD_PTR) {
  if (message == WM_SETCURSOR) {
    ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
    return TRUE;
  }
  if (message == WM_NCDESTROY) ::RemoveWindowSubclass(label, LinkProc, 0);
  return ::DefSubclassProc(label, message, wparam, lparam);
}

}  // namespace zelkora::win32
