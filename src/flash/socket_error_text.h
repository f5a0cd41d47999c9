#pragma once

#include <cstdint>
#include <string_view>

namespace zelkora {

// The text of a known socket error code; empty for 0 and for codes without a text of their own.
// SocketErrorText adds the fallback text for the latter.
std::string_view KnownSocketErrorText(std::int32_t code);

}  // namespace zelkora
