#include "win32_window/main_window.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "flash/exceptions.h"
#include "flash/run_flash.h"
#include "flash/utf16_win32.h"
#include "frontend/screen_fit.h"
#include "frontend/text_room.h"
#include "win32_window/error_report.h"
#include "win32_window/inputs_store.h"
#include "win32_window/log_font.h"
#include "win32_window/password_prompt.h"
#include "win32_window/window_dpi.h"

// Windows 8.1's message, declared by newer headers only.
#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

namespace zelkora::win32 {

namespace {

constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr DWORD kChildStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr UINT kRunEventsMessage = WM_APP + 1;  // the run has queued events
constexpr UINT kBoardsMessage = WM_APP + 2;     // a board browse has ended
constexpr UINT kPickBoardMessage = WM_APP + 3;  // wparam: the list's index
constexpr int kTextGap = 4;                     // between a label's text and the next control
constexpr int kListRows = 8;                    // the address list's height in rows
constexpr wchar_t kLogFace[] = L"Courier New";  // the scalable face of the Courier design

int IndexOf(TControlId id) {
  return static_cast<int>(id) - static_cast<int>(kControls[0].id);
}

const TControlLayout<TControlId>& PanelLayout() {
  return LayoutOf(TControlId::pnlTop);
}

bool OnPanel(const TControlLayout<TControlId>& layout) {
  return layout.id != TControlId::pnlTop && layout.id != TControlId::mmoLog;
}

bool SizesItself(TControlKind kind) {
  return kind == TControlKind::Label || kind == TControlKind::CheckBox;
}

void SetWindowUtf8(HWND control, std::string_view utf8) {
  ::SetWindowTextW(control, Utf16(utf8).c_str());
}

std::wstring WindowText(HWND window) {
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
  const int got = ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
  return text;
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

bool IsKeyInput(UINT message) {
  return message == WM_KEYDOWN || message == WM_KEYUP || message == WM_CHAR ||
         message == WM_DEADCHAR || message == WM_UNICHAR;
}

bool IsClientClick(UINT message) {
  return message >= WM_LBUTTONDOWN && message <= WM_MOUSELAST;  // all but the move
}

bool IsFrameMouse(UINT message) {
  return (message >= WM_NCMOUSEMOVE && message <= WM_NCMBUTTONDBLCLK) ||
         (message >= WM_NCXBUTTONDOWN && message <= WM_NCXBUTTONDBLCLK);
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
  if (std::optional<TSavedInputs> kept = LoadInputs(Inputs())) ShowInputs(*kept);
  ::DragAcceptFiles(window_, TRUE);
  browser_.Start();
}

TfmMainFlash::~TfmMainFlash() {
  Release();
}

void TfmMainFlash::Release() {
  browser_.Stop();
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

std::string TfmMainFlash::EditText(TControlId id) const {
  return Utf8(WindowText(Control(id)));
}

bool TfmMainFlash::Checked(TControlId id) const {
  return ::SendMessageW(Control(id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void TfmMainFlash::SetChecked(TControlId id, bool checked) {
  ::SendMessageW(Control(id), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TfmMainFlash::SetText(TControlId id, const std::string& utf8) {
  SetWindowUtf8(Control(id), utf8);
}

TSavedInputs TfmMainFlash::Inputs() const {
  TSavedInputs inputs;
  inputs.image_file = EditText(TControlId::edFilename);
  inputs.device_address = EditText(TControlId::edTargetTcpIp);
  inputs.device_port = EditText(TControlId::edTargetPort);
  inputs.random_local_port = Checked(TControlId::cbxPortLocalRandom);
  inputs.local_port_text = EditText(TControlId::edPortLocal);
  inputs.verbose = Checked(TControlId::cbxVerbose);
  inputs.compress = Checked(TControlId::cbxCompress);
  return inputs;
}

void TfmMainFlash::ShowInputs(const TSavedInputs& inputs) {
  SetText(TControlId::edFilename, inputs.image_file);
  SetText(TControlId::edTargetTcpIp, inputs.device_address);
  SetText(TControlId::edTargetPort, inputs.device_port);
  SetChecked(TControlId::cbxPortLocalRandom, inputs.random_local_port);
  SetText(TControlId::edPortLocal, inputs.local_port_text);
  SetChecked(TControlId::cbxVerbose, inputs.verbose);
  SetChecked(TControlId::cbxCompress, inputs.compress);
}

void TfmMainFlash::StoreInputsNow() {
  StoreInputs(Inputs());  // a file that cannot be written keeps nothing, and says nothing
}

bool TfmMainFlash::DropsInput(const MSG& message) const {
  if (!Running() || message.hwnd == nullptr) return false;
  if (message.hwnd != window_ && !::IsChild(window_, message.hwnd)) return false;
  if (IsKeyInput(message.message) || IsClientClick(message.message)) return true;
  // The window's own frame (its caption, the close box) stays live; a control's scroll bar
  // does not.
  return IsFrameMouse(message.message) && message.hwnd != window_;
}

void TfmMainFlash::btnFlashClick() {
  if (Running()) return;  // one run at a time; the click came by a way not dropped
  const TSavedInputs inputs = Inputs();
  StoreInputs(inputs);
  TFlashRequest request;
  request.image_file = inputs.image_file;
  request.device_address = inputs.device_address;
  request.device_port = inputs.device_port;
  request.local_port_text = inputs.local_port_text;
  request.random_local_port = inputs.random_local_port;
  request.verbose = inputs.verbose;
  cancel_ = std::make_unique<TCancelToken>();
  events_ = std::make_unique<TRunEvents>(
      [window = window_] { ::PostMessageW(window, kRunEventsMessage, 0, 0); }, *cancel_);
  asked_address_.clear();
  worker_ = std::thread([request = std::move(request), &events = *events_, &cancel = *cancel_] {
    events.Ended(RunFlash(request, events, cancel));
  });
}

void TfmMainFlash::CancelRun() {
  if (!cancel_) return;
  cancel_->Cancel("the window was closed");
  events_->WakeWaiter();
  // A password prompt on screen goes too.
  if (const HWND prompt = ::GetWindow(window_, GW_ENABLEDPOPUP);
      prompt != nullptr && prompt != window_) {
    ::PostMessageW(prompt, WM_COMMAND, IDCANCEL, 0);
  }
}

void TfmMainFlash::TakeRunEvents() {
  if (!events_ || taking_events_) return;  // the password prompt's own loop took the wake
  taking_events_ = true;
  const HWND memo = log_memo_.Handle();
  std::vector<std::string_view> lines;
  auto show_lines = [&] {
    log_memo_.AppendLines(lines);
    lines.clear();
  };
  TProgressEvent progress;
  bool progressed = false;
  auto show_progress = [&] {
    if (progressed) SetProgress(progress.position, progress.max);
    progressed = false;
  };
  // Everything the batch holds is on screen at its one paint: the log's lines go in as one
  // append and the bar takes its last position, however the events were interleaved. Only a
  // password prompt shows what came before it first.
  std::deque<TRunEvent> batch = events_->Take();
  bool ended = false;
  TFlashOutcome outcome;
  for (TRunEvent& event : batch) {
    if (auto* line = std::get_if<TLogLineEvent>(&event)) {
      lines.push_back(line->line);
    } else if (auto* position = std::get_if<TProgressEvent>(&event)) {
      progress = *position;
      progressed = true;
    } else if (auto* port = std::get_if<TLocalPortEvent>(&event)) {
      SetText(TControlId::edPortLocal, port->text);
    } else if (auto* password = std::get_if<TPasswordEvent>(&event)) {
      show_lines();
      show_progress();
      ::UpdateWindow(window_);
      ShowPasswordPrompt(password->device_address);
    } else if (auto* end = std::get_if<TRunEndedEvent>(&event)) {
      ended = true;
      outcome = std::move(end->outcome);
    }
  }
  show_lines();
  show_progress();
  // One paint for the whole batch, so that painting follows the screen and not each line.
  ::RedrawWindow(memo, nullptr, nullptr, RDW_UPDATENOW);
  ::RedrawWindow(Control(TControlId::pnlTop), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  taking_events_ = false;
  if (ended) {
    EndRun(outcome);
  } else if (events_->Pending()) {
    ::PostMessageW(window_, kRunEventsMessage, 0, 0);
  }
}

void TfmMainFlash::ShowPasswordPrompt(const std::string& device_address) {
  asked_address_ = device_address;
  // One password per address for the session: a kept one is given without asking.
  std::optional<std::string> password = passwords_.Recall(device_address);
  if (!password && !cancel_->Cancelled()) {
    password = AskDevicePassword(window_, device_address);
    if (password) passwords_.Keep(device_address, *password);
  }
  events_->AnswerPassword(std::move(password));
}

void TfmMainFlash::EndRun(const TFlashOutcome& outcome) {
  worker_.join();
  events_.reset();
  cancel_.reset();
  // Clicks and keys that queued up meanwhile are not acted on now: a double click is one run.
  DiscardQueuedInput();
  if (closing_) {
    ::DestroyWindow(window_);
    return;
  }
  if (outcome.failure == TFlashFailure::PasswordRefused && !asked_address_.empty()) {
    passwords_.Forget(asked_address_);  // the next run for that address asks again
  }
  if (outcome.result == TFlashResult::Error) {
    THandlerFailures::Park(std::make_exception_ptr(std::runtime_error(outcome.message)));
  }
}

void TfmMainFlash::SetProgress(int position, int max) {
  const HWND bar = Control(TControlId::pbr);
  max = std::max(0, max);
  position = std::clamp(position, 0, max);
  // With visual styles the bar creeps towards a higher position but jumps to a lower one:
  // going one past and back shows the position at once.
  ::SendMessageW(bar, PBM_SETRANGE32, 0, max + 1);
  ::SendMessageW(bar, PBM_SETPOS, position + 1, 0);
  ::SendMessageW(bar, PBM_SETPOS, position, 0);
  ::SendMessageW(bar, PBM_SETRANGE32, 0, max);
}

void TfmMainFlash::ShowBoards(std::vector<TBoardChoice> boards) {
  const HWND combo = Control(TControlId::edTargetTcpIp);
  // Emptied item by item: emptying it at once would empty its typed text too.
  for (LRESULT count = ::SendMessageW(combo, CB_GETCOUNT, 0, 0); count > 0; --count) {
    ::SendMessageW(combo, CB_DELETESTRING, static_cast<WPARAM>(count - 1), 0);
  }
  boards_ = std::move(boards);
  for (const TBoardChoice& board : boards_) {
    const std::wstring label = Utf16(BoardChoiceLabel(board));
    ::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label.c_str()));
  }
}

void TfmMainFlash::PickBoard(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= boards_.size()) return;
  const TBoardChoice& board = boards_[static_cast<std::size_t>(index)];
  const HWND combo = Control(TControlId::edTargetTcpIp);
  // The field shows the board's address, not the list's line for it.
  ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  SetText(TControlId::edTargetTcpIp, board.address);
  SetText(TControlId::edTargetPort, std::to_string(board.port));
}

void TfmMainFlash::TakeDroppedFile(HDROP drop) {
  if (!Running()) {
    const UINT length = ::DragQueryFileW(drop, 0, nullptr, 0);
    if (length > 0) {
      std::wstring name(length + 1, L'\0');
      name.resize(::DragQueryFileW(drop, 0, name.data(), length + 1));
      ::SetWindowTextW(Control(TControlId::edFilename), name.c_str());
    }
  }
  ::DragFinish(drop);
}

void TfmMainFlash::btnFilenameClick() {
  std::wstring file = WindowText(Control(TControlId::edFilename));
  file.resize(std::max<std::size_t>(file.size() + 1, 32768), L'\0');
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = window_;
  dialog.lpstrFilter = L"Firmware images (*.bin *.bin.gz)\0*.bin;*.bin.gz\0All files (*.*)\0*.*\0";
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = static_cast<DWORD>(file.size());
  dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY |
                 OFN_NOCHANGEDIR | OFN_ENABLESIZING;
  if (!::GetOpenFileNameW(&dialog)) return;  // cancelled
  file.resize(std::wcslen(file.c_str()));
  ::SetWindowTextW(Control(TControlId::edFilename), file.c_str());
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
    if (code == CBN_DROPDOWN) browser_.Start();  // the list fills in when the browse ends
    if (code == CBN_SELCHANGE) {
      // The combo box puts the list's line into the field after this notice: the board's
      // address goes there once it has.
      const LRESULT index = ::SendMessageW(Control(id), CB_GETCURSEL, 0, 0);
      if (index != CB_ERR)
        ::PostMessageW(window_, kPickBoardMessage, static_cast<WPARAM>(index), 0);
    }
  }
}

LRESULT TfmMainFlash::OnMessage(UINT message, WPARAM wparam, LPARAM lparam) {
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
      } else if (focus_ != nullptr) {
        ::SetFocus(focus_);
      }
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
