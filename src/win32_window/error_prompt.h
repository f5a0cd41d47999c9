#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "frontend/error_prompt_text.h"

namespace zelkora::win32 {

// The application's title where one is needed: the program file's name without folder and
// extension.
std::wstring ApplicationTitle();
std::wstring ApplicationTitleOf(std::wstring_view program_path);

// The modal error prompt owned by the active window: the system's error icon, "&OK" (the
// default; Escape and the close box count as OK) and "&Abort".
TPromptAnswer ShowErrorPrompt(const std::wstring& caption, const std::wstring& text);

// The ids of the prompt's buttons, by which a program can press them.
inline constexpr int kPromptOkButton = IDOK;
inline constexpr int kPromptAbortButton = IDABORT;

}  // namespace zelkora::win32
