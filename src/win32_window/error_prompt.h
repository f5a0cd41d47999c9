#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace zelkora::win32 {

enum class TPromptAnswer { Ok, Abort };

// The application's title where one is needed: the program file's name without folder and
// extension.
std::wstring ApplicationTitle();
std::wstring ApplicationTitleOf(std::wstring_view program_path);

// The four lines of the prompt, CR LF between them: the message with a full stop at its end
// (unless it is empty or has one), an empty line, and the two lines about OK and Abort.
std::wstring ErrorPromptText(std::wstring_view message);

// The modal error prompt owned by the active window: the system's error icon, "&OK" (the
// default; Escape and the close box count as OK) and "&Abort".
TPromptAnswer ShowErrorPrompt(const std::wstring& caption, const std::wstring& text);

// The ids of the prompt's buttons, by which a program can press them.
inline constexpr int kPromptOkButton = IDOK;
inline constexpr int kPromptAbortButton = IDABORT;

}  // namespace zelkora::win32
