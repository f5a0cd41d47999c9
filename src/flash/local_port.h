#pragma once

#include <cstdint>
#include <string_view>

namespace zelkora {

// The local port field's text as an integer: blanks and tabs, an optional sign, an optional
// base prefix ($ x X 0x hex, % binary, & octal), digits, nothing after. 0 when it is no number;
// a number beyond 64 bits saturates so that it never wraps into another port.
std::int64_t PortTextToInt(std::string_view text);

// R(n): 0 to n-1 from the program's one MT19937, seeded with 0 at its first use; safe from
// several threads.
std::uint32_t RandomBelow(std::uint32_t n);

// 10000 + R(22767).
int RandomLocalPort();

}  // namespace zelkora
