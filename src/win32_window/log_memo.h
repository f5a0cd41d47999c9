#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace zelkora::win32 {

// The activity log's view: a multi-line EDIT whose text is the log. Lines end with CR LF.
class TLogMemo {
 public:
  TLogMemo() = default;
  explicit TLogMemo(HWND edit) : edit_(edit) {}

  HWND Handle() const { return edit_; }

  // Appends one line (UTF-8) after the last line break, starting a new line first when the
  // user typed after the last one; the caret goes to the end so that the line is in view.
  void AppendLine(std::string_view line);
  std::wstring Text() const;
  void Clear();
  // Puts the whole text on the clipboard as Unicode text, replacing what it held in every
  // format. Throws when the clipboard stays held by another program.
  void CopyToClipboard(HWND owner) const;

 private:
  bool EndsWithLineBreak() const;

  HWND edit_ = nullptr;
  std::wstring utf16_;  // both reused for every line
  std::wstring shown_;
};

// Appends a line with its breaks as the EDIT shows them: every LF and every lone CR becomes
// CR LF.
void AppendShownLine(std::wstring& out, std::wstring_view line);

}  // namespace zelkora::win32
