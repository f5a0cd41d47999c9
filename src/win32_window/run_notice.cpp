#include "win32_window/run_notice.h"

#include <cwchar>
#include <string>

#include "net/utf16_win32.h"
#include "win32_window/shown_state.h"

namespace zelkora::win32 {

namespace {

constexpr UINT kIconMessage = WM_APP + 1;
constexpr UINT kIconId = 1;

// Cut to fit a field of the icon's data, its terminating zero included.
template <std::size_t N>
void CopyInto(wchar_t (&field)[N], std::string_view utf8) {
  std::wstring text = Utf16(utf8);
  if (text.size() >= N) {
    text.resize(N - 2);
    text += L'\u2026';
  }
  std::wmemcpy(field, text.c_str(), text.size() + 1);
}

}  // namespace

TRunNotice::~TRunNotice() {
  Hide();
  if (window_ != nullptr) ::DestroyWindow(window_);
}

NOTIFYICONDATAW TRunNotice::IconData() const {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window_;
  data.uID = kIconId;
  return data;
}

void TRunNotice::Show(std::string_view title, std::string_view text, bool failed) {
  if (window_ == nullptr) {
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    if (!::GetClassInfoExW(instance_, kNoticeWindowClass, &type)) {
      type.lpfnWndProc = NoticeProc;
      type.hInstance = instance_;
      type.lpszClassName = kNoticeWindowClass;
      ::RegisterClassExW(&type);
    }
    window_ = ::CreateWindowExW(0, kNoticeWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                instance_, nullptr);
    if (window_ == nullptr) return;
    ::SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    icon_ = static_cast<HICON>(::LoadImageW(instance_, L"MAINICON", IMAGE_ICON,
                                            ::GetSystemMetrics(SM_CXSMICON),
                                            ::GetSystemMetrics(SM_CYSMICON), LR_SHARED));
  }
  ++shown_;
  ::SetWindowTextW(window_, Utf16(text).c_str());
  // One notice at a time: the last run's replaces the one before.
  Hide();
  NOTIFYICONDATAW data = IconData();
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_INFO | NIF_SHOWTIP;
  data.uCallbackMessage = kIconMessage;
  data.hIcon = icon_;
  CopyInto(data.szTip, title);
  CopyInto(data.szInfoTitle, title);
  CopyInto(data.szInfo, text);
  data.dwInfoFlags = failed ? NIIF_ERROR : NIIF_INFO;
  // Without a notification area (no shell's taskbar) the calls fail, and that is all.
  if (!::Shell_NotifyIconW(NIM_ADD, &data)) return;
  on_screen_ = true;
  data.uVersion = NOTIFYICON_VERSION_4;
  ::Shell_NotifyIconW(NIM_SETVERSION, &data);
}

void TRunNotice::Hide() {
  if (!on_screen_) return;
  on_screen_ = false;
  NOTIFYICONDATAW data = IconData();
  ::Shell_NotifyIconW(NIM_DELETE, &data);
}

void TRunNotice::BringOwnerToFront() const {
  if (::IsIconic(owner_)) ::ShowWindow(owner_, SW_RESTORE);
  ::SetForegroundWindow(owner_);
}

LRESULT CALLBACK TRunNotice::NoticeProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* self = reinterpret_cast<TRunNotice*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr || message != kIconMessage) {
    return ::DefWindowProcW(window, message, wparam, lparam);
  }
  switch (LOWORD(lparam)) {
    case NIN_BALLOONUSERCLICK:
    case NIN_SELECT:
    case NIN_KEYSELECT:
    case WM_LBUTTONUP:
      self->BringOwnerToFront();  // activated, the window takes the notice away
      break;
    case NIN_BALLOONTIMEOUT:
      self->Hide();
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace zelkora::win32
