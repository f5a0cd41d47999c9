#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zelkora::cli {

// For each endpoint, the first earlier one that is the same board; none for the first of each
// and for an empty endpoint (that run reports its own failure).
std::vector<std::optional<std::size_t>> SameBoardAs(const std::vector<std::string>& endpoints);

}  // namespace zelkora::cli
