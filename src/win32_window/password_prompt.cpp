#include "win32_window/password_prompt.h"

#include <cstdint>
#include <vector>

#include "flash/device_password.h"
#include "frontend/password_memory.h"
#include "net/utf16_win32.h"

namespace zelkora::win32 {

namespace {

// A dialog template in memory: the prompt needs no resource script of its own.
class TDialogTemplate {
 public:
  TDialogTemplate(DWORD style, short cx, short cy, const wchar_t* caption, const wchar_t* face,
                  WORD points) {
    Align(4);
    DLGTEMPLATE head{};
    head.style = style | DS_SETFONT;
    head.cx = cx;
    head.cy = cy;
    Raw(&head, sizeof head);
    Word(0);  // no menu
    Word(0);  // the system's dialog class
    Text(caption);
    Word(points);
    Text(face);
  }

  // An item of a system class, named by its atom (0x0080 button, 0x0081 edit, 0x0082 static).
  void Item(WORD atom, int id, DWORD style, short x, short y, short cx, short cy,
            const wchar_t* text) {
    Align(4);
    DLGITEMTEMPLATE item{};
    item.style = style | WS_CHILD | WS_VISIBLE;
    item.x = x;
    item.y = y;
    item.cx = cx;
    item.cy = cy;
    item.id = static_cast<WORD>(id);
    Raw(&item, sizeof item);
    Word(0xFFFF);
    Word(atom);
    Text(text);
    Word(0);  // no creation data
    ++Head().cdit;
  }

  const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(bytes_.data()); }

 private:
  DLGTEMPLATE& Head() { return *reinterpret_cast<DLGTEMPLATE*>(bytes_.data()); }
  void Raw(const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + size);
  }
  void Word(WORD w) { Raw(&w, sizeof w); }
  void Text(const wchar_t* text) {
    for (; *text != L'\0'; ++text)
      Word(static_cast<WORD>(*text));
    Word(0);
  }
  void Align(std::size_t to) {
    while (bytes_.size() % to != 0)
      bytes_.push_back(0);
  }

  std::vector<std::uint8_t> bytes_;  // the allocator's alignment covers the items' DWORD
};

struct TPromptState {
  std::wstring text;
  std::wstring password;
  const TPasswordAnswered* answered = nullptr;
};

void Answer(const TPromptState& state, bool given) {
  if (state.answered == nullptr || !*state.answered) return;
  if (!given) {
    (*state.answered)(std::nullopt);
    return;
  }
  std::string password = Utf8(state.password);
  (*state.answered)(password);
  WipeText(password);
}

void Wipe(std::wstring& secret) {
  ::SecureZeroMemory(secret.data(), secret.size() * sizeof(wchar_t));
  secret.clear();
}

INT_PTR CALLBACK PromptProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* state = reinterpret_cast<TPromptState*>(::GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG: {
      state = reinterpret_cast<TPromptState*>(lparam);
      ::SetWindowLongPtrW(dialog, DWLP_USER, lparam);
      ::SetDlgItemTextW(dialog, kPasswordTextId, state->text.c_str());
      const HWND edit = ::GetDlgItem(dialog, kPasswordEditId);
      ::SetWindowTextW(edit, state->password.c_str());
      Wipe(state->password);
      ::SendMessageW(edit, EM_SETSEL, 0, -1);
      ::SetFocus(edit);
      return FALSE;  // the focus is set
    }
    case WM_COMMAND:
      if (LOWORD(wparam) == IDOK) {
        const HWND edit = ::GetDlgItem(dialog, kPasswordEditId);
        state->password.assign(static_cast<std::size_t>(::GetWindowTextLengthW(edit)) + 1, L'\0');
        const int got = ::GetWindowTextW(edit, state->password.data(),
                                         static_cast<int>(state->password.size()));
        state->password.resize(static_cast<std::size_t>(got > 0 ? got : 0));
        // The answer goes before the prompt does: taking a window off the screen can keep
        // this thread a while (under Wine, seconds, waiting on the X server), and a device
        // waits for it only so long.
        Answer(*state, true);
        ::EndDialog(dialog, IDOK);
        return TRUE;
      }
      if (LOWORD(wparam) == IDCANCEL) {
        Answer(*state, false);
        ::EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      break;
    default:
      break;
  }
  return FALSE;
}

}  // namespace

std::optional<std::string> AskDevicePassword(HWND owner, std::string_view device_address,
                                             std::string_view board_name,
                                             const std::string& suggested,
                                             const TPasswordAnswered& answered) {
  // The dialog's units follow its font, which the dialog manager makes at the DPI of the
  // monitor the prompt is on (per-monitor aware) or at the system's: the whole prompt scales.
  const WORD points = 8;
  const std::wstring caption = Utf16(PasswordPromptCaption());
  TDialogTemplate form(DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU, 220, 66,
                       caption.c_str(), L"MS Shell Dlg", points);
  form.Item(0x0082, kPasswordTextId, SS_LEFT | SS_NOPREFIX, 7, 7, 206, 18, L"");
  form.Item(0x0081, kPasswordEditId, ES_PASSWORD | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 7, 26,
            206, 13, L"");
  form.Item(0x0080, IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 109, 46, 50, 14, L"OK");
  form.Item(0x0080, IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 163, 46, 50, 14, L"Cancel");

  TPromptState state;
  state.text = Utf16(PasswordPromptText(device_address, board_name));
  Utf16Into(state.password, suggested);
  state.answered = &answered;
  const INT_PTR answer = ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), form.Get(), owner,
                                                   PromptProc, reinterpret_cast<LPARAM>(&state));
  if (answer != IDOK) {
    Wipe(state.password);
    return std::nullopt;
  }
  std::string password = Utf8(state.password);
  Wipe(state.password);
  return password;
}

}  // namespace zelkora::win32
