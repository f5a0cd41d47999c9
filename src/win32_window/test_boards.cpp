#include "win32_window/test_boards.h"

#include <windows.h>

#include <charconv>
#include <string_view>

#include "net/utf16_win32.h"

namespace zelkora::win32 {

namespace {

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
    if (error != std::errc() || end != fields[2].data() + fields[2].size()) continue;
    board.password = fields[3] == "yes";
    boards.push_back(board);
  }
  return boards;
}

}  // namespace

TBoardBrowse TestBoardBrowse() {
  const DWORD size = ::GetEnvironmentVariableW(L"ZELKORA_FLASH_TEST_BOARDS", nullptr, 0);
  if (size == 0) return {};
  std::wstring value(size, L'\0');
  value.resize(::GetEnvironmentVariableW(L"ZELKORA_FLASH_TEST_BOARDS", value.data(), size));
  const std::vector<TBoardChoice> boards = Boards(Utf8(value));
  return [boards](const TCancelToken&) { return boards; };
}

}  // namespace zelkora::win32
