#include "win32_window/test_boards.h"

#include <windows.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>

#include "net/utf16_win32.h"

namespace zelkora::win32 {

namespace {

// Empty parts are kept: "a,,b" gives three parts, and an empty text gives one.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

std::vector<TBoardChoice> Boards(std::string_view text) {
  std::vector<TBoardChoice> boards;
  for (const std::string_view entry : Split(text, ';')) {
    const std::vector<std::string_view> fields = Split(entry, ',');
    if (fields.size() != 4) continue;
    TBoardChoice board;
    board.name = fields[0];
    board.address = fields[1];
    const auto [end, error] =
        std::from_chars(fields[2].data(), fields[2].data() + fields[2].size(), board.port);
    // The number must fill its field: "80x" or an empty port drops this entry, and the entries
    // after it still count.
    if (error != std::errc() || end != fields[2].data() + fields[2].size()) continue;
    board.password = fields[3] == "yes";
    boards.push_back(board);
  }
  return boards;
}

std::optional<std::string> Variable(const wchar_t* name) {
  const DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  value.resize(::GetEnvironmentVariableW(name, value.data(), size));
  return Utf8(value);
}

}  // namespace

TBoardBrowse TestBoardBrowse() {
  const std::optional<std::string> listed = Variable(L"ZELKORA_FLASH_TEST_BOARDS");
  if (!listed) return {};
  const std::vector<TBoardChoice> boards = Boards(*listed);
  int wait_ms = 0;
  if (const std::optional<std::string> wait = Variable(L"ZELKORA_FLASH_TEST_BROWSE_MS")) {
    std::from_chars(wait->data(), wait->data() + wait->size(), wait_ms);
  }
  return [boards, wait_ms](const TCancelToken& cancel) {
    const ULONGLONG until = ::GetTickCount64() + static_cast<ULONGLONG>(std::max(0, wait_ms));
    while (!cancel.Cancelled() && ::GetTickCount64() < until) {
      ::Sleep(20);
    }
    return boards;
  };
}

}  // namespace zelkora::win32
