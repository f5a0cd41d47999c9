/*
 * Ties each endpoint to the first index with identical text: emplace leaves an earlier entry
 * alone, so {"a", "", "a", "a"} gives {none, none, 0, 0}.
 */
#include "cli/same_board.h"

#include <map>

namespace zelkora::cli {

std::vector<std::optional<std::size_t>> SameBoardAs(const std::vector<std::string>& endpoints) {
  std::vector<std::optional<std::size_t>> same(endpoints.size());
  std::map<std::string, std::size_t> first;
  for (std::size_t i = 0; i < endpoints.size(); ++i) {
    if (endpoints[i].empty()) continue;
    const auto [at, added] = first.emplace(endpoints[i], i);
    if (!added) same[i] = at->second;
  }
  return same;
}

}  // namespace zelkora::cli
