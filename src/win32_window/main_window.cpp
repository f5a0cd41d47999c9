#include "win32_window/main_window.h"

#include <commctrl.h>
#include <shellapi.h>
#include <windowsx.h>

#include "flash/exceptions.h"
#include "frontend/screen_fit.h"
#include "win32_window/error_report.h"
#include "win32_window/inputs_store.h"
#include "win32_window/log_font.h"
#include "win32_window/main_window_common.h"
#include "win32_window/shown_state.h"
#include "win32_window/window_dpi.h"

namespace zelkora::win32 {

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr wchar_t kLogFace[] = L"Courier New";  // the scalable face of the Courier design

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

TRect ToRect(const RECT& r) {
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

// The frame of the window whose client area has the size, at the stored place, moved wholly
// onto the work area of the monitor nearest to it.
RECT PlacedFrame(int left, int top, int client_width, int client_height) {
  RECT frame{0, 0, client_width, client_height};
  ::AdjustWindowRectEx(&frame, kWindowStyle, FALSE, 0);
  ::OffsetRect(&frame, left - frame.left, top - frame.top);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  RECT work{};
  const HMONITOR nearest = ::MonitorFromRect(&frame, MONITOR_DEFAULTTONEAREST);
  if (nearest != nullptr && ::GetMonitorInfoW(nearest, &monitor)) {
    work = monitor.rcWork;
  } else if (!::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) {
    return frame;
  }
  const TRect fit = FitOnScreen(ToRect(frame), ToRect(work));
  return {fit.left, fit.top, fit.right(), fit.bottom()};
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

TfmMainFlash::TfmMainFlash(HINSTANCE instance, TBoardBrowse browse)
    : instance_(instance), browser_(std::move(browse), [this] {
        // The window is there as long as the browser: it ends the browse before it goes.
        ::PostMessageW(window_, kBoardsMessage, 0, 0);
      }) {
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

  // Created at the system's DPI; the monitor's, once the window is on one, follows below.
  dpi_ = SystemDpi();
  const RECT frame =
      PlacedFrame(kWindowLayout.left, kWindowLayout.top, Scaled(kWindowLayout.client_width, dpi_),
                  Scaled(kWindowLayout.client_height, dpi_));
  const HWND created =
      ::CreateWindowExW(0, kMainWindowClass, Utf16(kWindowLayout.caption).c_str(), kWindowStyle,
                        frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top,
                        nullptr, nullptr, instance_, this);
  if (created == nullptr) throw Exception("Cannot create the main window");
  if (const int monitor_dpi = DpiOf(window_); monitor_dpi != dpi_) {
    dpi_ = monitor_dpi;
    const RECT at = PlacedFrame(frame.left, frame.top, Scaled(kWindowLayout.client_width, dpi_),
                                Scaled(kWindowLayout.client_height, dpi_));
    ::SetWindowPos(window_, nullptr, at.left, at.top, at.right - at.left, at.bottom - at.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
  }
  CreateFonts();
  LoadLogo();
  CreateControls();
  LayOut();
  focus_ = Control(TControlId::edFilename);

  ppm_ = ::CreatePopupMenu();
  for (const auto& item : kMenuItems) {
    ::AppendMenuW(ppm_, MF_STRING, static_cast<UINT_PTR>(item.id), Utf16(item.text).c_str());
  }
  ShowInputs(LoadInputs(Inputs()));
  ::DragAcceptFiles(window_, TRUE);
  taskbar_.Attach(window_);
  notice_ = std::make_unique<TRunNotice>(instance_, window_);
  StartBrowse();
}

TfmMainFlash::~TfmMainFlash() {
  Release();
}

void TfmMainFlash::Release() {
  browser_.Stop();
  notice_.reset();
  if (worker_.joinable()) {
    // Ending from inside a report: the run stops first, nothing reaches the window after.
    CancelRun();
    worker_.join();
  }
  if (window_ != nullptr) ::DestroyWindow(window_);
  if (ppm_ != nullptr) ::DestroyMenu(ppm_);
  ppm_ = nullptr;
  FreeFonts();
  if (logo_ != nullptr) ::DeleteObject(logo_);
  logo_ = nullptr;
}

void TfmMainFlash::CreateFonts() {
  // The platform's default font is the one of message boxes, at the window's DPI.
  LOGFONTW message = MessageFontAt(dpi_);
  font_ = ::CreateFontIndirectW(&message);
  message.lfWeight = FW_BOLD;
  link_font_ = ::CreateFontIndirectW(&message);
  memo_font_ = CreateLogFont(kLogFace, message.lfHeight);
}

void TfmMainFlash::FreeFonts() {
  for (HFONT* font : {&font_, &link_font_, &memo_font_}) {
    if (*font != nullptr) ::DeleteObject(*font);
    *font = nullptr;
  }
}

void TfmMainFlash::LoadLogo() {
  const HBITMAP stored =
      static_cast<HBITMAP>(::LoadImageW(instance_, L"LOGO", IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
  if (stored == nullptr) throw Exception("The window's logo is missing from the program file");
  BITMAP size{};
  ::GetObjectW(stored, sizeof size, &size);
  HBITMAP shown = stored;
  if (dpi_ != kLayoutDpi) {
    // The system stretches it when it loads it at another size.
    shown = static_cast<HBITMAP>(::LoadImageW(instance_, L"LOGO", IMAGE_BITMAP,
                                              Scaled(size.bmWidth, dpi_),
                                              Scaled(size.bmHeight, dpi_), LR_DEFAULTCOLOR));
    ::DeleteObject(stored);
    if (shown == nullptr) throw Exception("The window's logo is missing from the program file");
  }
  if (logo_ != nullptr) ::DeleteObject(logo_);
  logo_ = shown;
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

void TfmMainFlash::lbWwwClick() {
  // The label shows the address without scheme and path. Whether it opened is not looked at.
  const std::wstring address = L"http://" + Utf16(LayoutOf(TControlId::lbWww).text) + L"/";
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

void TfmMainFlash::OnCommand(TControlId id, int code) {
  if (id == TControlId::btnFlash && code == BN_CLICKED) btnFlashClick();
  if (id == TControlId::btnFilename && code == BN_CLICKED && !Running()) btnFilenameClick();
  if (id == TControlId::lbWww && code == STN_CLICKED) lbWwwClick();
  if (id == TControlId::edTargetTcpIp) {
    if (code == CBN_DROPDOWN) StartBrowse();  // the list fills in when the browse ends
    if (code == CBN_SELCHANGE) {
      // The combo box puts the list's line into the field after this notice: the board's
      // address (or for the state line, what the field had) goes there once it has.
      const LRESULT index = ::SendMessageW(Control(id), CB_GETCURSEL, 0, 0);
      if (index != CB_ERR) {
        field_before_pick_ = WindowText(Control(id));
        const bool board = static_cast<std::size_t>(index) < boards_.size();
        ::PostMessageW(window_, kPickBoardMessage, static_cast<WPARAM>(board ? index : -1), 0);
      }
    }
  }
}

LRESULT TfmMainFlash::OnMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != 0 && message == taskbar_.ButtonCreatedMessage()) {
    taskbar_.ButtonCreated();
    return 0;
  }
  switch (message) {
    case WM_COMMAND:
      OnCommand(static_cast<TControlId>(LOWORD(wparam)), HIWORD(wparam));
      return 0;
    case kRunEventsMessage:
      TakeRunEvents();
      return 0;
    case kBoardsMessage:
      if (std::optional<std::vector<TBoardChoice>> boards = browser_.Take()) {
        ShowBoards(std::move(*boards));
      }
      return 0;
    case kPickBoardMessage:
      PickBoard(static_cast<int>(wparam));
      return 0;
    case kShownStateMessage:
      return ShownState(wparam);
    case WM_DROPFILES:
      TakeDroppedFile(reinterpret_cast<HDROP>(wparam));
      return 0;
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
    case WM_DPICHANGED:
      OnDpiChanged(LOWORD(wparam), reinterpret_cast<const RECT*>(lparam));
      return 0;
    case WM_ACTIVATE:
      // Back in the window, the focus returns to the control that had it.
      if (LOWORD(wparam) == WA_INACTIVE) {
        const HWND focus = ::GetFocus();
        if (focus != nullptr && ::IsChild(window_, focus)) focus_ = focus;
      } else {
        if (focus_ != nullptr) ::SetFocus(focus_);
        Activated();
      }
      return 0;
    case WM_TIMER:
      if (wparam == kFrontTimer) Activated();
      return 0;
    case WM_CLOSE:
      StoreInputsNow();
      if (Running()) {
        // The run ends at once and logs why; the window goes when it has.
        closing_ = true;
        CancelRun();
        return 0;
      }
      ::DestroyWindow(window_);
      return 0;
    case WM_ENDSESSION:
      if (wparam != FALSE) {
        // The process ends when this returns: the run ends first, the inputs are kept.
        StoreInputsNow();
        if (Running()) {
          CancelRun();
          worker_.join();
        }
      }
      return 0;
    case WM_DESTROY:
      browser_.Stop();
      if (notice_) notice_->Hide();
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
  auto* window = reinterpret_cast<TfmMainFlash*>(self);
  if (message == WM_CONTEXTMENU) {
    // The log's own menu takes the place of the edit's standard one; none during a run.
    if (window->Running()) return 0;
    try {
      window->ShowLogMenu(lparam);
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
