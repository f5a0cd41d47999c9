#include "flash/trim.h"

namespace zelkora {

// Byte-wise on purpose: every byte of a multi-byte UTF-8 character is 0x80 or above, so a
// character outside ASCII is never cut in half.
std::string Trim(std::string_view text) {
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && blank(text[first]))
    ++first;
  while (last > first && blank(text[last - 1]))
    --last;
  return std::string(text.substr(first, last - first));
}

}  // namespace zelkora
