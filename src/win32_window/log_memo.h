#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace zelkora::win32 {

// The activity log's view: a multi-line EDIT whose text is the log. Lines end with CR LF.
class TLogMemo {
 public:
  TLogMemo() = default;
  explicit TLogMemo(HWND edit);

  HWND Handle() const { return edit_; }

  // Appends lines (UTF-8) after the last line break, starting a new line first when the
  // user typed after the last one; the caret goes to the end so that the last is in view.
  // The lines go in as one replacement at the end: no call here walks the whole text, so a
  // line costs the same at line 30,000 as at line 1.
  void AppendLines(const std::vector<std::string_view>& lines);
  void AppendLine(std::string_view line) { AppendLines({line}); }
  std::wstring Text() const;
  void Clear();
  // Puts the whole text on the clipboard as Unicode text, replacing what it held in every
  // format. Throws when the clipboard stays held by another program.
  void CopyToClipboard(HWND owner) const;

 private:
  bool EndsWithLineBreak() const;

  HWND edit_ = nullptr;
  // The text's length after the last append, when it ended with a line break: while the
  // length is the same, nothing was typed after it.
  LRESULT appended_end_ = -1;
  std::wstring utf16_;  // both reused for every batch
  std::wstring shown_;
};

// Appends a line with its breaks as the EDIT shows them: every LF and every lone CR becomes
// CR LF.
void AppendShownLine(std::wstring& out, std::wstring_view line);

}  // namespace zelkora::win32
