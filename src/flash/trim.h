#pragma once

#include <string>
#include <string_view>

namespace zelkora {

// Removes leading and trailing bytes of value 32 or less; other bytes stay.
std::string Trim(std::string_view text);

}  // namespace zelkora
