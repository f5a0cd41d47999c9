/*
 * Derives the application's title from the program's path and shows a modal error prompt with it
 * or any other caption. The prompt is a task dialog where comctl32 offers one; if it is missing or
 * fails, a plain message box takes its place.
 */
#include "win32_window/error_prompt.h"

#include <commctrl.h>

namespace zelkora::win32 {

std::wstring ApplicationTitle() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD got = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (got == 0) return L"zelkora-flash";
    // A path that does not fit is cut off and the call returns the buffer size, so only a smaller
    // count means a whole path. Otherwise the buffer doubles, from 260 to 520 and on.
    if (got < path.size()) {
      path.resize(got);
      break;
    }
    path.resize(path.size() * 2);
  }
  return ApplicationTitleOf(path);
}

std::wstring ApplicationTitleOf(std::wstring_view program_path) {
  const std::size_t folder_end = program_path.find_last_of(L"\\/:");
  std::wstring_view name =
      folder_end == std::wstring_view::npos ? program_path : program_path.substr(folder_end + 1);
  const std::size_t dot = name.find_last_of(L'.');
  // A dot in first place is no extension: ".tool" stays whole, while "C:\bin\flash.v2.exe" becomes
  // "flash.v2".
  if (dot != std::wstring_view::npos && dot > 0) name = name.substr(0, dot);
  return std::wstring(name);
}

TPromptAnswer ShowErrorPrompt(const std::wstring& caption, const std::wstring& text) {
  using TaskDialogIndirectFn = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);
  // Looked up rather than imported: without the common controls 6 that the manifest asks
  // for, the program still starts, and the plain message box (OK only) stands in.
  const HMODULE controls = ::GetModuleHandleW(L"comctl32.dll");
  const auto task_dialog = reinterpret_cast<TaskDialogIndirectFn>(reinterpret_cast<void*>(
      controls != nullptr ? ::GetProcAddress(controls, "TaskDialogIndirect") : nullptr));
  const HWND owner = ::GetActiveWindow();

  if (task_dialog != nullptr) {
    const TASKDIALOG_BUTTON buttons[] = {{kPromptOkButton, L"&OK"},
                                         {kPromptAbortButton, L"&Abort"}};
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = owner;
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION;  // Escape and the close box
    config.pszWindowTitle = caption.c_str();
    config.pszMainIcon = TD_ERROR_ICON;
    config.pszContent = text.c_str();
    config.cButtons = 2;
    config.pButtons = buttons;
    config.nDefaultButton = kPromptOkButton;
    int pressed = 0;
    if (SUCCEEDED(task_dialog(&config, &pressed, nullptr, nullptr))) {
      // Escape and the close box give IDCANCEL, which counts as OK here because only the Abort
      // button aborts.
      return pressed == kPromptAbortButton ? TPromptAnswer::Abort : TPromptAnswer::Ok;
    }
  }
  ::MessageBoxW(owner, text.c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
  return TPromptAnswer::Ok;
}

}  // namespace zelkora::win32
