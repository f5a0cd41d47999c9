#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zelkora {

// The address list's lines when it holds no board: while a browse runs, one saying so; once
// none is running, one saying that nothing was found. Neither is an address: picking it leaves
// the field as it was.
inline constexpr std::string_view kSearchingForBoards = "Searching for boards\u2026";
inline constexpr std::string_view kNoBoardsFound = "No boards found on this network";

// The line that stands for the list's state, or none when the list shows boards.
std::optional<std::string> BoardListStateLine(std::size_t boards_shown, bool browsing);

}  // namespace zelkora
